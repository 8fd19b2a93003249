target_sources (zelmo_tests PRIVATE
    support/ScriptedDialogs.cpp)
