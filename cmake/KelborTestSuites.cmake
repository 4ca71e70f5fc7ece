# Registers a GoogleTest executable's tests with CTest each time CTest starts (included through the folder's
# TEST_INCLUDE_FILES, see kelbor_tests in Kelbor.cmake).
#
# A test suite runs as one CTest test named after the suite (`--gtest_filter=Suite.*`): starting a sanitizer
# build of a large test executable costs about a second, more than most tests take. Executables marked ALONE and
# the suites named in alone_suites run one CTest test per test (`Suite.Test`), each in a fresh process, with a
# skipped test reported as skipped.
#
# The list of tests is read from `--gtest_list_tests` again whenever the executable is newer than list_file.
#
# The tests of the suites in long_suites (the optional last argument, longest first) get a COST above the others',
# decreasing along the list: CTest starts the costliest tests first when it has no times of its own from a run.

cmake_policy(VERSION 3.25)

function(kelbor_add_test_suites exe list_file work_dir timeout env alone alone_suites)
    # An optional eighth argument, so that the files a build generated before it came still load.
    set(long_suites "${ARGV7}")
    if(NOT EXISTS "${exe}")
        add_test("${exe}_NOT_BUILT" "${exe}")
        return()
    endif()
    if(NOT EXISTS "${list_file}" OR "${exe}" IS_NEWER_THAN "${list_file}")
        execute_process(COMMAND "${exe}" --gtest_list_tests WORKING_DIRECTORY "${work_dir}" TIMEOUT 60
                        OUTPUT_VARIABLE listing RESULT_VARIABLE result)
        if(NOT result EQUAL 0)
            message(FATAL_ERROR "Listing the tests of ${exe} failed (${result}):\n${listing}")
        endif()
        # The listing is "Suite." on a line of its own, then "  Test" per test; comments follow a '#'.
        string(REPLACE "\n" ";" lines "${listing}")
        set(names "")
        set(suite "")
        foreach(line IN LISTS lines)
            string(REGEX REPLACE "#.*" "" line "${line}")
            if(line MATCHES "^([^ ]+)\\.[ ]*$")
                set(suite "${CMAKE_MATCH_1}")
            elseif(line MATCHES "^  ([^ ]+)" AND suite)
                list(APPEND names "${suite}.${CMAKE_MATCH_1}")
            endif()
        endforeach()
        string(REPLACE ";" "\n" content "${names}")
        file(WRITE "${list_file}" "${content}\n")
    endif()

    file(STRINGS "${list_file}" names)
    set(added "")
    foreach(name IN LISTS names)
        string(REGEX REPLACE "\\.[^.]*$" "" suite "${name}")
        if(alone OR suite IN_LIST alone_suites)
            add_test("${name}" "${exe}" "--gtest_filter=${name}")
            set_tests_properties("${name}" PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
        elseif(NOT suite IN_LIST added)
            list(APPEND added "${suite}")
            set(name "${suite}")
            add_test("${name}" "${exe}" "--gtest_filter=${suite}.*")
        else()
            continue()
        endif()
        set_tests_properties("${name}" PROPERTIES WORKING_DIRECTORY "${work_dir}" TIMEOUT "${timeout}"
                                                  ENVIRONMENT "${env}")
        list(FIND long_suites "${suite}" rank)
        if(rank GREATER_EQUAL 0)
            list(LENGTH long_suites count)
            math(EXPR cost "1000 * (${count} - ${rank})")
            set_tests_properties("${name}" PROPERTIES COST "${cost}")
        endif()
    endforeach()
endfunction()
