# Writes the English language file from lang/en-us.keys.txt and compares it with the committed one.
execute_process(COMMAND ${PYTHON} ${ROOT}/scripts/make-lang-en.py ${ROOT}/lang/en-us.keys.txt ${OUT}
                RESULT_VARIABLE written)
if(NOT written EQUAL 0)
  message(FATAL_ERROR "scripts/make-lang-en.py refused lang/en-us.keys.txt")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT} ${ROOT}/lang/TVQ-en-us.parovex RESULT_VARIABLE same)
if(NOT same EQUAL 0)
  message(FATAL_ERROR "lang/TVQ-en-us.parovex is not what lang/en-us.keys.txt gives: edit the table and run "
                      "scripts/make-lang-en.py")
endif()
