# The colour test sets the monitor's profile on the X server's root window itself.
target_link_libraries(e2e_tst_colours PRIVATE PkgConfig::XCB)
