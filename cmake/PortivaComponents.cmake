# The components and what each may link. Includes point down this list, never up or sideways.

set(PORTIVA_ALL_COMPONENTS
  core platform reshape retouch_kit feature_mask skin_extract retouch face_detect landmark framework)

set(portiva_needs_core "")
set(portiva_needs_platform core)
set(portiva_needs_reshape core platform)
set(portiva_needs_retouch_kit core platform)
set(portiva_needs_feature_mask core platform)
set(portiva_needs_skin_extract core platform)
set(portiva_needs_retouch core platform retouch_kit feature_mask skin_extract)
set(portiva_needs_face_detect core platform)
set(portiva_needs_landmark core platform)
set(portiva_needs_framework
  core platform reshape retouch_kit feature_mask skin_extract retouch face_detect landmark)

if(PORTIVA_COMPONENTS)
  set(portiva_wanted ${PORTIVA_COMPONENTS})
  foreach(component IN LISTS PORTIVA_COMPONENTS)
    if(NOT component IN_LIST PORTIVA_ALL_COMPONENTS)
      message(FATAL_ERROR "Unknown component '${component}'")
    endif()
    list(APPEND portiva_wanted ${portiva_needs_${component}})
  endforeach()
else()
  set(portiva_wanted ${PORTIVA_ALL_COMPONENTS})
endif()

# Keep the order of the list above, and only the components whose folder is there.
set(PORTIVA_ENABLED_COMPONENTS "")
foreach(component IN LISTS PORTIVA_ALL_COMPONENTS)
  if(component IN_LIST portiva_wanted AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${component}/CMakeLists.txt)
    list(APPEND PORTIVA_ENABLED_COMPONENTS ${component})
  endif()
endforeach()
message(STATUS "Portiva components: ${PORTIVA_ENABLED_COMPONENTS}")
