# tests of this area: target_sources (zelmo_tests PRIVATE ...)
target_sources (zelmo_tests PRIVATE
    EditorTests.cpp
    EditorWindowTests.cpp)
