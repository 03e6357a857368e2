# Reads back every file that the recording tests listed in probe.txt with
# ffprobe and compares what it reports (width,height,rate,packets):
#   cmake -DDIR=<folder> -P ffprobe_check.cmake
file(STRINGS ${DIR}/probe.txt lines)
if(NOT lines)
  message(FATAL_ERROR "no files listed in ${DIR}/probe.txt")
endif()
set(failed 0)
foreach(line ${lines})
  string(REPLACE "|" ";" parts "${line}")
  list(GET parts 0 name)
  list(GET parts 1 expected)
  execute_process(
    COMMAND ffprobe -v error -count_packets -select_streams v:0
            -show_entries stream=width,height,r_frame_rate,nb_read_packets -of csv=p=0 ${DIR}/${name}
    OUTPUT_VARIABLE reported OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(reported STREQUAL expected)
    message(STATUS "${name}: ${reported}")
  else()
    message(SEND_ERROR "${name}: ffprobe reports '${reported}', expected '${expected}'")
  endif()
endforeach()
