# catalogue, firmware index, firmware acquisition
target_sources (zelmo_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/ProductCatalogue.cpp)
