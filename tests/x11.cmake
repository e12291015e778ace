# Window tests on a real X server: the test's own window, driven through the server (XTEST), for
# what only a real window system does (window sizes that come back from the server).
file(GLOB X11_TESTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/x11/tst_*.cpp)
foreach(t ${X11_TESTS})
  get_filename_component(name ${t} NAME_WE)
  set(name x11_${name})
  add_executable(${name} ${t})
  target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE sorvel_core Qt6::Test)
  target_compile_options(${name} PRIVATE ${SORVEL_WARNINGS})
  add_test(NAME ${name} COMMAND ${XVFB_RUN} -a -s "-screen 0 1280x1024x24" $<TARGET_FILE:${name}>)
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=xcb" TIMEOUT 300 RUN_SERIAL TRUE)
endforeach()
