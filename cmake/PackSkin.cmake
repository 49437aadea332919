# cmake -DSRC=<resources> -DSTAGE=<dir> -DZIP=<file> -DFONT_DIR=<dir> -P PackSkin.cmake
# Stages the skin archive's tree: resources/skin/ as it stands, the font and
# its licence (FONT_DIR) in resources_softV1/fonts/, and one gdstrings.ini per
# language made of that language's string files (resources/lang/<folder>/*.ini,
# in name order). Then zips the stage.
file(REMOVE_RECURSE "${STAGE}")
file(MAKE_DIRECTORY "${STAGE}")
file(COPY "${SRC}/skin/" DESTINATION "${STAGE}")
file(GLOB _font_files "${FONT_DIR}/*")
file(COPY ${_font_files} DESTINATION "${STAGE}/resources_softV1/fonts")

file(GLOB _langs LIST_DIRECTORIES true "${SRC}/lang/*")
foreach(_lang IN LISTS _langs)
  if(NOT IS_DIRECTORY "${_lang}")
    continue()
  endif()
  get_filename_component(_name "${_lang}" NAME)
  file(GLOB _parts "${_lang}/*.ini")
  list(SORT _parts)
  set(_out "${STAGE}/resources_softV1/lang/${_name}/gdstrings.ini")
  file(WRITE "${_out}" "")
  foreach(_part IN LISTS _parts)
    file(READ "${_part}" _text)
    # Each part ends its last line, so keys never run together.
    if(_text AND NOT _text MATCHES "\n$")
      string(APPEND _text "\n")
    endif()
    file(APPEND "${_out}" "${_text}")
  endforeach()
endforeach()

file(REMOVE "${ZIP}")
file(GLOB _top RELATIVE "${STAGE}" "${STAGE}/*")
# The font goes in stored, not deflated: inflating its megabytes was most of
# the program's font loading at start-up. Without zip the whole archive is
# deflated, which only costs start-up time.
find_program(_zip_tool zip)
if(_zip_tool)
  execute_process(COMMAND "${_zip_tool}" -q -r -X -n .ttf:.otf "${ZIP}" ${_top}
                  WORKING_DIRECTORY "${STAGE}" RESULT_VARIABLE _rc)
else()
  message(STATUS "zip not found: the skin archive deflates its font too")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E tar cf "${ZIP}" --format=zip ${_top}
                  WORKING_DIRECTORY "${STAGE}" RESULT_VARIABLE _rc)
endif()
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "packing the skin archive failed: ${_rc}")
endif()
