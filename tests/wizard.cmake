# tests of this area: target_sources (zelmo_tests PRIVATE ...)
