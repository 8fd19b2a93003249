# catalogue, firmware index, firmware acquisition
target_sources (zelmo_tests PRIVATE
    CatalogueTests.cpp)
