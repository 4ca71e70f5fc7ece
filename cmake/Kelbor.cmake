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

# kelbor_unity_sources(<name> <sources-var>)
#   Replaces the test sources in <sources-var> by generated files that each include several of them, so the test
#   framework's headers are compiled once per batch rather than once per file. A batch holds sources of one folder,
#   at most KELBOR_UNITY_BATCH, a folder's sources shared evenly between its batches. The generated files include
#   each source by its path from the source root: they are the same in every clone, which keeps the compiler cache
#   shared between clones. Sources of one folder therefore need distinct names for their file-local helpers.
function(kelbor_unity_sources name sources_var)
    set(folders "")
    foreach(source IN LISTS ${sources_var})
        get_filename_component(dir "${source}" DIRECTORY)
        string(MAKE_C_IDENTIFIER "${dir}" key)
        if(NOT key IN_LIST folders)
            list(APPEND folders ${key})
            set(in_${key} "")
        endif()
        list(APPEND in_${key} "${source}")
    endforeach()
    set(result "")
    foreach(key IN LISTS folders)
        list(SORT in_${key})
        list(LENGTH in_${key} count)
        math(EXPR batches "(${count} + ${KELBOR_UNITY_BATCH} - 1) / ${KELBOR_UNITY_BATCH}")
        set(content "")
        set(taken 0)
        set(batch 1)
        foreach(source IN LISTS in_${key})
            file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} "${source}")
            string(APPEND content "#include \"${relative}\"\n")
            math(EXPR taken "${taken} + 1")
            math(EXPR batch_end "${count} * ${batch} / ${batches}")
            if(taken EQUAL batch_end)
                math(EXPR batch "${batch} + 1")
                list(LENGTH result index)
                set(unity_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_unity/${name}_${index}.cpp)
                # Written only when it changes, so configuring again rebuilds nothing.
                file(CONFIGURE OUTPUT ${unity_file} CONTENT "${content}" @ONLY)
                list(APPEND result ${unity_file})
                set(content "")
            endif()
        endforeach()
    endforeach()
    # GCC takes the included sources for headers and warns when their test fixtures in anonymous namespaces
    # are the bases of the generated test classes; every batch is one translation unit, so nothing leaks.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        set_source_files_properties(${result} PROPERTIES COMPILE_OPTIONS -Wno-subobject-linkage)
    endif()
    set(${sources_var} ${result} PARENT_SCOPE)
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
    if(KELBOR_UNITY_TESTS)
        kelbor_unity_sources(${name} sources)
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
    # The display cases run test by test, so a case skipped for want of an X server shows as skipped; the generated
    # SQL check's slices, the index range kinds and the repair suite's tests (a minute or more each) run test by
    # test so that they run side by side.
    set(alone_suites "DisplayServer;SampleFormOnDisplay;GeneratedDifferentialTest;IndexRangeTest;DatabaseRepairTest")
    # The longest suites, longest first: CTest starts them first (it knows no times in a fresh build), so that no
    # long one is left running alone at the end of a parallel run.
    set(long_suites "GeneratedDifferentialTest;Kinds/RefusedRollbackTest;DiskTableTest;Files/ShortFileKill"
                    "Files/CommitKill;LocalMultiUser;OAKBTree;DatabaseRepairTest;Files/PowerLoss"
                    "Files/LocalCursorJudgedFilter;GeneratedChangeTest;OAKCompression;MultiUserStress;OAKDiskFuzz")
    set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_ctest.cmake)
    file(GENERATE OUTPUT ${include_file} CONTENT
"include([==[${CMAKE_SOURCE_DIR}/cmake/KelborTestSuites.cmake]==])
kelbor_add_test_suites([==[$<TARGET_FILE:${name}>]==] [==[${CMAKE_CURRENT_BINARY_DIR}/${name}_tests.txt]==]
    [==[${CMAKE_CURRENT_BINARY_DIR}]==] 600 [==[XDG_RUNTIME_DIR=${CMAKE_BINARY_DIR}/test-runtime]==]
    ${ARG_ALONE} [==[${alone_suites}]==] [==[${long_suites}]==])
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
