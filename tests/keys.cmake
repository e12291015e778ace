# The key test compiles keyboard layouts from the system's keyboard data.
find_package(PkgConfig REQUIRED)
pkg_check_modules(XKBCOMMON REQUIRED IMPORTED_TARGET xkbcommon)
target_link_libraries(tst_keys PRIVATE PkgConfig::XKBCOMMON)
