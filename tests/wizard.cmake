# the upgrade wizard and its choosers, driven through the dialog seam
target_sources (zelmo_ui_tests PRIVATE
    ChooserTests.cpp
    WizardTests.cpp)

# The wizard and the command line are compared byte for byte on the same upgrade.
target_link_libraries (zelmo_ui_tests PRIVATE zelmo_cli)
