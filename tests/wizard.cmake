# the upgrade wizard and its choosers, driven through the dialog seam
target_sources (zelmo_ui_tests PRIVATE
    ChooserTests.cpp
    WizardTests.cpp)
