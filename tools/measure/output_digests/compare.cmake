# Runs output_digests and fails, showing the lines that changed, when its output differs from the recorded one.
#   cmake -DTOOL=output_digests -DEXPECTED=expected.txt -DACTUAL=actual.txt [-DEMULATOR=qemu-arm;-L;...] -P compare.cmake
execute_process(COMMAND ${EMULATOR} ${TOOL} OUTPUT_FILE ${ACTUAL} RESULT_VARIABLE code)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "output_digests failed: ${code}")
endif()
file(READ ${EXPECTED} expected)
file(READ ${ACTUAL} actual)
if(NOT expected STREQUAL actual)
  execute_process(COMMAND diff -u ${EXPECTED} ${ACTUAL})
  message(FATAL_ERROR "the engine's outputs changed (above: - recorded, + now). If the change is meant, record the "
                      "new digests with scripts/digests --update and say why in the commit.")
endif()
message(STATUS "every output digest as recorded")
