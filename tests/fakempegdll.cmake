# Stand-ins for "mpegdll.dll": one complete, and one per export that lacks just that export.
# Each lies as "mpegdll.dll" in its own folder under fakempegdll/ (complete/, without_<export>/).
set(FAKE_MPEGDLL_DIR ${CMAKE_BINARY_DIR}/fakempegdll)
set(FAKE_MPEGDLL_TARGETS)
foreach(missing complete init Open SetPriority SetOutputDevice Play Stop Close ResetPlayerMode)
  if(missing STREQUAL "complete")
    set(variant complete)
  else()
    set(variant without_${missing})
  endif()
  set(target fakempegdll_${variant})
  add_library(${target} MODULE ${CMAKE_CURRENT_SOURCE_DIR}/FakeMpegdll.cpp)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/mpegdll ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_options(${target} PRIVATE ${SORVEL_WARNINGS})
  if(NOT variant STREQUAL "complete")
    target_compile_definitions(${target} PRIVATE FAKE_WITHOUT_${missing})
  endif()
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME mpegdll PREFIX "" SUFFIX ".dll" CXX_VISIBILITY_PRESET hidden
    LIBRARY_OUTPUT_DIRECTORY ${FAKE_MPEGDLL_DIR}/${variant}
    RUNTIME_OUTPUT_DIRECTORY ${FAKE_MPEGDLL_DIR}/${variant})
  list(APPEND FAKE_MPEGDLL_TARGETS ${target})
endforeach()

add_dependencies(tst_MPEGPlayer ${FAKE_MPEGDLL_TARGETS})
target_compile_definitions(tst_MPEGPlayer PRIVATE SORVEL_FAKE_MPEGDLL="${FAKE_MPEGDLL_DIR}")
target_include_directories(tst_MPEGPlayer PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})

add_dependencies(tst_music fakempegdll_complete)
target_compile_definitions(tst_music PRIVATE SORVEL_FAKE_MPEGDLL="${FAKE_MPEGDLL_DIR}")
