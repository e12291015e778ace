# Sorvel as a desktop program: installed into a prefix, and packaged for Debian.
find_program(DESKTOP_FILE_VALIDATE desktop-file-validate REQUIRED)
find_program(APPSTREAMCLI appstreamcli REQUIRED)
find_program(RSVG_CONVERT rsvg-convert REQUIRED)

add_test(NAME install COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/install.sh ${CMAKE_BINARY_DIR} ${CMAKE_COMMAND})
set_tests_properties(install PROPERTIES TIMEOUT 300)

# The .deb is built into a folder of its own, then unpacked and run by e2e_tst_package.
set(SORVEL_PACKAGE_DIR ${CMAKE_BINARY_DIR}/package-test)
add_test(NAME package_deb COMMAND bash -c "rm -rf \"$1\" && \"$2\" -G DEB -B \"$1\" --config \"$3\""
                                  package_deb ${SORVEL_PACKAGE_DIR} ${CMAKE_CPACK_COMMAND}
                                  ${CMAKE_BINARY_DIR}/CPackConfig.cmake)
set_tests_properties(package_deb PROPERTIES FIXTURES_SETUP deb TIMEOUT 300)
set_tests_properties(e2e_tst_package PROPERTIES FIXTURES_REQUIRED deb)
target_compile_definitions(e2e_tst_package PRIVATE SORVEL_PACKAGE_DIR="${SORVEL_PACKAGE_DIR}")
