# Regenerates po/POTFILES (the sources holding marked text), po/Tarvel.pot
# from them, and merges the template into every translation of LINGUAS.
# Run through `cmake --build build --target update-po`.
set(PO_DIR ${SOURCE_DIR}/po)
set(XGETTEXT_OPTIONS
  --language=C++ --from-code=UTF-8
  --keyword=_ --keyword=N_ --keyword=C_:1c,2 --keyword=NC_:1c,2
  --add-comments=TRANSLATORS: --add-location=file
  --package-name=hintor --package-version=${VERSION}
  --copyright-holder=The\ hintor\ developers)

file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
  ${SOURCE_DIR}/src/*.cpp ${SOURCE_DIR}/src/*.h
  ${SOURCE_DIR}/platform/*.cpp ${SOURCE_DIR}/platform/*.h)
list(SORT sources)

# A first pass over every source tells which of them hold marked text.
set(scratch ${PO_DIR}/.all.pot)
execute_process(COMMAND ${XGETTEXT} ${XGETTEXT_OPTIONS} --force-po -o ${scratch} ${sources}
  WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "xgettext failed")
endif()
file(STRINGS ${scratch} references REGEX "^#: ")
file(REMOVE ${scratch})
set(marked)
foreach(line ${references})
  string(REGEX REPLACE "^#: " "" line "${line}")
  string(REPLACE " " ";" files "${line}")
  list(APPEND marked ${files})
endforeach()
list(REMOVE_DUPLICATES marked)
list(SORT marked)
string(REPLACE ";" "\n" potfiles "${marked}")
file(WRITE ${PO_DIR}/POTFILES
  "# Sources holding translatable text; written by the update-po target.\n${potfiles}\n")

set(previous "")
if(EXISTS ${PO_DIR}/Tarvel.pot)
  file(READ ${PO_DIR}/Tarvel.pot previous)
endif()
execute_process(COMMAND ${XGETTEXT} ${XGETTEXT_OPTIONS} --files-from=po/POTFILES
    -o po/Tarvel.pot
  WORKING_DIRECTORY ${SOURCE_DIR} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "xgettext failed")
endif()

file(READ ${PO_DIR}/Tarvel.pot template)
string(REPLACE "# SOME DESCRIPTIVE TITLE." "# Messages of hintor, the text domain Tarvel."
  template "${template}")
string(REPLACE "(C) YEAR" "(C) 2026" template "${template}")
# A template that differs only in its date is left as it was.
string(REGEX REPLACE "\"POT-Creation-Date: [^\"]*\"" "" new_body "${template}")
string(REGEX REPLACE "\"POT-Creation-Date: [^\"]*\"" "" old_body "${previous}")
if(new_body STREQUAL old_body)
  set(template "${previous}")
endif()
file(WRITE ${PO_DIR}/Tarvel.pot "${template}")

file(STRINGS ${PO_DIR}/LINGUAS linguas REGEX "^[^#]")
foreach(lang ${linguas})
  execute_process(COMMAND ${MSGMERGE} --quiet --update --backup=none --add-location=file
      ${PO_DIR}/${lang}.po ${PO_DIR}/Tarvel.pot RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "msgmerge failed for ${lang}")
  endif()
endforeach()
