# Installs the build into a fresh prefix and checks what the desktop needs:
# the program, its home folder, the desktop entry, the file types (read back
# through the desktop's own MIME database tool) and the icons.
#   cmake -DBUILD=<build folder> -DPREFIX=<empty folder> -P install_layout.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD}" --prefix "${PREFIX}"
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "install failed: ${rc}")
endif()

set(expected
  bin/fablewick
  share/fablewick/DEFAULT.KMX
  share/fablewick/LEW.CFG
  share/fablewick/SYSTEM.MSG
  share/fablewick/pictures/file_open.png
  share/fablewick/pictures/splash.png
  share/fablewick/Warehouse/Objects/Blocks/CRATE.VCA
  share/fablewick/Warehouse/Sounds/Tones/BEEP.WAV
  share/fablewick/Warehouse/Textures/Patterns/BRICKS.PCX
  share/applications/fablewick.desktop
  share/mime/packages/fablewick.xml
  share/icons/hicolor/16x16/apps/fablewick.png
  share/icons/hicolor/48x48/apps/fablewick.png
  share/icons/hicolor/256x256/apps/fablewick.png
  share/icons/hicolor/48x48/mimetypes/fablewick-world.png)
foreach(f IN LISTS expected)
  if(NOT EXISTS "${PREFIX}/${f}")
    message(FATAL_ERROR "missing after install: ${f}")
  endif()
endforeach()
if(EXISTS "${PREFIX}/share/fablewick/icons")
  message(FATAL_ERROR "the icons belong in share/icons, not in the home folder")
endif()

file(READ "${PREFIX}/share/applications/fablewick.desktop" desktop)
foreach(line "Exec=fablewick %f" "Icon=fablewick" "MimeType=application/x-fablewick-world;")
  string(FIND "${desktop}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "desktop entry lacks '${line}'")
  endif()
endforeach()

# The MIME database built from the installed types knows every extension.
find_program(UPDATE_MIME update-mime-database REQUIRED)
execute_process(COMMAND ${UPDATE_MIME} "${PREFIX}/share/mime" RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0 OR err MATCHES "[Ee]rror")
  message(FATAL_ERROR "update-mime-database refused the types: ${err}")
endif()
file(READ "${PREFIX}/share/mime/globs2" globs)
foreach(pair "application/x-fablewick-world:*.kmx" "application/x-fablewick-web-world:*.zql"
             "application/x-fablewick-web-world-companion:*.zqm" "application/x-fablewick-clip-art:*.vca")
  string(FIND "${globs}" "${pair}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "MIME globs lack ${pair}")
  endif()
endforeach()
file(READ "${PREFIX}/share/mime/icons" icons)
string(FIND "${icons}" "application/x-fablewick-world:fablewick-world" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the world type has no document icon")
endif()
