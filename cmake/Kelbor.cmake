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

# kelbor_tests(<name> [ALONE] DIRS <dir>... DEPS <target>...)
#   One GoogleTest executable of every .cpp in <dir>/tests. CTest runs each test suite as one test in a process
#   of its own; ALONE runs every test in a fresh process instead (cmake/KelborTestSuites.cmake). It links the
#   shared test support (testing/); DEPS adds the support target of a higher layer where its tests need it.
function(kelbor_tests name)
    if(NOT KELBOR_TESTS)
        return()
    endif()
    cmake_parse_arguments(ARG "ALONE" "" "DIRS;DEPS" ${ARGN})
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
    if(KELBOR_SANITIZE)
        # Test bodies call into the optimised libraries; compiling them unoptimised halves their build.
        target_compile_options(${name} PRIVATE -O0)
    endif()
    # Running-copy locks of the tests go to a folder of the build, not the user's runtime folder.
    file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/test-runtime)
    # The display cases run test by test, so a case skipped for want of an X server shows as skipped.
    set(alone_suites "DisplayServer;SampleFormOnDisplay")
    set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_ctest.cmake)
    file(GENERATE OUTPUT ${include_file} CONTENT
"include([==[${CMAKE_SOURCE_DIR}/cmake/KelborTestSuites.cmake]==])
kelbor_add_test_suites([==[$<TARGET_FILE:${name}>]==] [==[${CMAKE_CURRENT_BINARY_DIR}/${name}_tests.txt]==]
    [==[${CMAKE_CURRENT_BINARY_DIR}]==] 600 [==[XDG_RUNTIME_DIR=${CMAKE_BINARY_DIR}/test-runtime]==]
    ${ARG_ALONE} [==[${alone_suites}]==])
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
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
