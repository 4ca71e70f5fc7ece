# kelbor_library(<name> DIRS <dir>... [DEPS <target>...])
#   A static library of every .cpp directly in the given folders (tests/ excluded).
#   New files are picked up without editing CMake (CONFIGURE_DEPENDS).
function(kelbor_library name)
    cmake_parse_arguments(ARG "" "" "DIRS;DEPS" ${ARGN})
    set(sources "")
    foreach(dir IN LISTS ARG_DIRS)
        file(GLOB found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
        list(APPEND sources ${found})
    endforeach()
    if(NOT sources)
        set(stub ${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp)
        file(WRITE ${stub} "// ${name} has no sources yet\n")
        set(sources ${stub})
    endif()
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# kelbor_tests(<name> DIRS <dir>... DEPS <target>...)
#   One GoogleTest executable of every .cpp in <dir>/tests, registered with CTest test by test. It links the
#   shared test support (testing/); DEPS adds the support target of a higher layer where its tests need it.
function(kelbor_tests name)
    if(NOT KELBOR_TESTS)
        return()
    endif()
    cmake_parse_arguments(ARG "" "" "DIRS;DEPS" ${ARGN})
    set(sources "")
    foreach(dir IN LISTS ARG_DIRS)
        file(GLOB found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/tests/*.cpp)
        list(APPEND sources ${found})
    endforeach()
    if(NOT sources)
        return()
    endif()
    add_executable(${name} ${sources})
    target_link_libraries(${name} PRIVATE ${ARG_DEPS} kelbor_testsupport GTest::gmock GTest::gtest_main
                                          Threads::Threads)
    target_compile_definitions(${name} PRIVATE KELBOR_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
    # Running-copy locks of the tests go to a folder of the build, not the user's runtime folder.
    file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/test-runtime)
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES TIMEOUT 600 ENVIRONMENT "XDG_RUNTIME_DIR=${CMAKE_BINARY_DIR}/test-runtime")
endfunction()

# kelbor_folder_order(<folder>... [CROSSINGS <file>header>...])
#   The direction between the folders of one library, lowest first: a folder includes only the folders before
#   it. CROSSINGS names single includes that go the other way until they are mended. The CTest test "layers"
#   (cmake/CheckLayers.cmake) checks every include against these and against the layers between libraries.
function(kelbor_folder_order)
    cmake_parse_arguments(ARG "" "" "CROSSINGS" ${ARGN})
    list(JOIN ARG_UNPARSED_ARGUMENTS "<" order)
    set_property(GLOBAL APPEND PROPERTY KELBOR_FOLDER_ORDERS "${order}")
    set_property(GLOBAL APPEND PROPERTY KELBOR_FOLDER_CROSSINGS ${ARG_CROSSINGS})
endfunction()
