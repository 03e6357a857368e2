# Writes the small AVI files of other tools that the playback tests open:
#   cmake -DDIR=<folder> -P ffmpeg_files.cmake
file(REMOVE_RECURSE ${DIR})
file(MAKE_DIRECTORY ${DIR})
foreach(clip "bgr24;32x24;12.5;0.8;format=bgr24;testsrc="
             "grey8;16x8;5;1.4;format=gray,format=pal8;testsrc="
             "bgra32;8x8;30;0.3;format=bgra;testsrc="
             "blue;16x16;10;1;format=bgr24;color=c=0x2040C0:")
  list(GET clip 0 name)
  list(GET clip 1 size)
  list(GET clip 2 rate)
  list(GET clip 3 duration)
  list(GET clip 4 filter)
  list(GET clip 5 source)
  execute_process(
    COMMAND ffmpeg -v error -y -f lavfi -i ${source}size=${size}:rate=${rate}:duration=${duration}
            -vf ${filter} -c:v rawvideo ${DIR}/${name}.avi
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "ffmpeg could not write ${name}.avi: ${result}")
  endif()
endforeach()
