# Writes what the replay tests play back, into DIR: AVI files and folders of
# PNG images that ffmpeg makes, each frame's pixels a function of its number
# (so that order and count show), a few bad sources, and the configurations.
#   cmake -DDIR=<folder> -P replay_files.cmake
file(REMOVE_RECURSE ${DIR})
file(MAKE_DIRECTORY ${DIR})
function(ffmpeg output size rate duration filter)
  execute_process(
    COMMAND ffmpeg -v error -y -f lavfi -i color=c=black:size=${size}:rate=${rate}:duration=${duration}
            -vf ${filter} ${ARGN} ${DIR}/${output}
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "ffmpeg could not write ${output}: ${result}")
  endif()
endfunction()
# Colour: R = (10 n + x) mod 256, G = 4 y mod 256, B = 20 n mod 256, as 24- and 32-bit files.
set(colour "format=rgb24,geq=r='mod(N*10+X,256)':g='mod(Y*4,256)':b='mod(N*20,256)'")
ffmpeg(colour.avi 64x48 12.5 0.4 "${colour},format=bgr24" -c:v rawvideo)
ffmpeg(colour32.avi 64x48 12.5 0.4 "${colour},format=bgra" -c:v rawvideo)
# Grey (Y800, rows of 30 bytes unpadded): (16 n + x) mod 256.
ffmpeg(grey.avi 30x20 12.5 0.4 "format=gray,geq=lum='mod(N*16+X,256)'" -c:v rawvideo)
# Palettised: ffmpeg's palette of colours, whatever the picture.
ffmpeg(pal8.avi 64x48 12.5 0.4 "format=gray,geq=lum='mod(N*16+X,256)',format=pal8" -c:v rawvideo)
# PNG folders of each depth: 16-bit grey (256 n + 16 x) mod 4096, 16-bit colour R = 256 n + 16 x, G = 1000 y, B = 7 n.
foreach(folder grey8 grey16 colour24 colour48 bmp24 tif16 jpeg png32)
  file(MAKE_DIRECTORY ${DIR}/${folder})
endforeach()
ffmpeg(grey8/f%02d.png 32x16 10 0.3 "format=gray,geq=lum='mod(N*16+X,256)'")
ffmpeg(grey16/f%02d.png 32x16 10 0.3 "format=gray16le,geq=lum='mod(N*256+X*16,4096)',format=gray16be")
ffmpeg(colour24/f%02d.png 32x16 10 0.3 "format=rgb24,geq=r='mod(N*10+X,256)':g='mod(Y*4,256)':b='mod(N*20,256)'")
ffmpeg(colour48/f%02d.png 32x16 10 0.3 "format=rgb48le,geq=r='N*256+X*16':g='Y*1000':b='N*7',format=rgb48be")
# The same pictures as BMP, TIFF and 32-bit PNG files, and JPEG (lossy: only its size and kind count).
ffmpeg(bmp24/f%02d.bmp 32x16 10 0.3 "format=rgb24,geq=r='mod(N*10+X,256)':g='mod(Y*4,256)':b='mod(N*20,256)',format=bgr24")
ffmpeg(tif16/f%02d.tif 32x16 10 0.3 "format=gray16le,geq=lum='mod(N*256+X*16,4096)'")
ffmpeg(png32/f%02d.png 32x16 10 0.3 "format=rgb24,geq=r='mod(N*10+X,256)':g='mod(Y*4,256)':b='mod(N*20,256)',format=rgba")
ffmpeg(jpeg/f%02d.jpg 32x16 10 0.3 "format=yuvj420p")
# Bad sources.
file(MAKE_DIRECTORY ${DIR}/empty)
file(WRITE ${DIR}/empty/notes.txt "not an image\n")
file(WRITE ${DIR}/broken.png "not a PNG at all")
file(MAKE_DIRECTORY ${DIR}/mixed)
file(COPY ${DIR}/grey8/f01.png DESTINATION ${DIR}/mixed)
file(COPY ${DIR}/colour24/f02.png DESTINATION ${DIR}/mixed)

file(WRITE ${DIR}/record.ini "[Camera0]\nModel=Bench colour\nWidth=128\nHeight=96\nColourFilter=RGGB\nBits=12\nSerial=501\nFrameRates=30\n")
file(WRITE ${DIR}/replay.ini
"; the recording, ffmpeg's files and image folders, each a camera
[Camera0]
Source=recorded.avi
Serial=1
[Camera1]
Source=colour32.avi
Serial=2
[Camera2]
Source=colour.avi
ColourFilter=GRBG
Serial=3
[Camera3]
Source=grey8
Serial=4
[Camera4]
Source=grey16
Bits=12
Serial=5
[Camera5]
Source=colour24
FrameRates=15
Serial=6
[Camera6]
Source=colour48
Serial=7
[Camera7]
Source=colour.avi
Loop=0
Serial=8
[Camera8]
Source=pal8.avi
Serial=9
[Camera9]
Source=bmp24
Serial=10
[Camera10]
Source=tif16
Bits=12
Serial=11
[Camera11]
Source=png32
Serial=12
[Camera12]
Source=jpeg
Serial=13
[Camera13]
Source=grey.avi
Serial=14
")
foreach(bad "missing;gone.avi" "empty;empty" "undecodable;broken.png" "mixed;mixed" "disagreeing;colour.avi\nWidth=640")
  list(GET bad 0 name)
  list(GET bad 1 source)
  file(WRITE ${DIR}/${name}.ini "[Camera0]\nSource=${source}\nSerial=1\n")
endforeach()
