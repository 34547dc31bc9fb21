# Fuzzing builds the whole library with libFuzzer's coverage hooks; fuzz/ links one program per target. Clang only
# (the fuzz preset).
if(PORTIVA_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "PORTIVA_FUZZ needs Clang: use the fuzz preset")
  endif()
  add_compile_options($<$<COMPILE_LANGUAGE:C,CXX>:-fsanitize=fuzzer-no-link>)
endif()
