# portiva_component(NAME SOURCES ...) makes the static archive portiva_NAME of one folder. It links the components
# that folder may use, as PortivaComponents.cmake lists them, and nothing else.
function(portiva_component name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES")
  add_library(portiva_${name} STATIC ${arg_SOURCES})
  target_include_directories(portiva_${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(portiva_${name} PRIVATE portiva_library_flags PUBLIC portiva_headers Threads::Threads)
  foreach(dependency IN LISTS portiva_needs_${name})
    target_link_libraries(portiva_${name} PUBLIC portiva_${dependency})
  endforeach()
endfunction()

# portiva_embed_table(COMPONENT SYMBOL FILE) links the binary FILE into the component as the read-only bytes
# [SYMBOL, SYMBOL_end). Declare them with PORTIVA_EMBEDDED_TABLE (core/embedded_table.h).
function(portiva_embed_table component symbol file)
  get_filename_component(path ${file} ABSOLUTE)
  set(assembly ${CMAKE_CURRENT_BINARY_DIR}/embedded_${symbol}.S)
  file(CONFIGURE OUTPUT ${assembly} @ONLY CONTENT [=[
  .section .rodata.@symbol@, "a"
  .balign 16
  .globl @symbol@
  .hidden @symbol@
@symbol@:
  .incbin "@path@"
  .globl @symbol@_end
  .hidden @symbol@_end
@symbol@_end:
  .byte 0
  .section .note.GNU-stack, "", %progbits
]=])
  set_source_files_properties(${assembly} PROPERTIES OBJECT_DEPENDS ${path})
  target_sources(portiva_${component} PRIVATE ${assembly})
endfunction()
