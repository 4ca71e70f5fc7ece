# Fails when a source includes a header its layer may not see. Run by CTest (the test "layers"):
#   cmake -DSOURCE_DIR=<root> "-DORDERS=<a<b<c|...>" "-DCROSSINGS=<file>header|...>" -P CheckLayers.cmake
#
# A file belongs to a unit: its folder under platform/, db/, report/, ui/ or testing/, or the top folder (crypto,
# app, bench, tools, fuzz, testing). Files under <unit>/tests/ are that unit's tests. Between libraries:
#   platform/os          nothing of ours
#   platform/rtl         platform/os
#   platform/data, gfx   platform/rtl, platform/os
#   platform/print       platform/gfx and below
#   platform/gui         platform/print, platform/data and below
#   crypto               platform
#   db/*, report/*, ui/* platform, crypto and their own library; never each other
#   app, bench, tools, fuzz   anything but tests
#   testing              nothing of ours; testing/data, gfx, print, gui: platform; testing/db: platform, crypto, db;
#                        testing/report: platform, report; testing/ui: platform, ui; testing/xserver: platform,
#                        testing/gfx
# Inside a library, ORDERS lists its folders lowest first ("db/storage<db/sql<db/components"): a folder includes
# only folders before it. CROSSINGS names single includes that go against an order for now ("file>header").
# Tests see what their unit sees, the whole of their library, and the test support their library can link; no
# file includes another folder's tests/.
cmake_minimum_required(VERSION 3.25)

set(platform_below "platform/rtl;platform/os;platform/data;platform/gfx;platform/print;platform/gui")
set(allow_platform/os "")
set(allow_platform/rtl "platform/os")
set(allow_platform/data "platform/rtl;platform/os")
set(allow_platform/gfx "platform/rtl;platform/os")
set(allow_platform/print "platform/gfx;platform/rtl;platform/os")
set(allow_platform/gui "platform/print;platform/gfx;platform/data;platform/rtl;platform/os")
set(allow_crypto "${platform_below}")
set(allow_testing "")
set(allow_testing/data "${platform_below};testing")
set(allow_testing/gfx "${platform_below};testing")
set(allow_testing/print "${platform_below};testing")
set(allow_testing/gui "${platform_below};testing;testing/data")
set(allow_testing/db "${platform_below};crypto;db/storage;db/sql;db/components;testing")
set(allow_testing/alloc "")
set(allow_testing/report "${platform_below};report/output;report/model;report/script;testing")
set(allow_testing/ui "${platform_below};ui/foundation;ui/controls;testing")
set(allow_testing/xserver "${platform_below};testing;testing/gfx")
# What each support folder needs: a test may include it where its unit may include this.
set(needs_testing/data "platform/data")
set(needs_testing/gfx "platform/gfx")
set(needs_testing/print "platform/print")
set(needs_testing/gui "platform/gui")
set(needs_testing/db "db/storage")
set(needs_testing/alloc "")
set(needs_testing/report "report/output")
set(needs_testing/ui "ui/foundation")
set(needs_testing/xserver "platform/gui")

# The unit of a path relative to the source root ("" for files outside the checked folders).
function(unit_of path out)
    if(path MATCHES "^(platform|db|report|ui|testing)/([A-Za-z0-9_]+)/")
        if(CMAKE_MATCH_2 STREQUAL "tests")
            set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
        else()
            set(${out} "${CMAKE_MATCH_1}/${CMAKE_MATCH_2}" PARENT_SCOPE)
        endif()
    elseif(path MATCHES "^(crypto|app|bench|tools|fuzz|testing)/")
        set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
    else()
        set(${out} "" PARENT_SCOPE)
    endif()
endfunction()

# The library of a unit: db/*, report/*, ui/* each form one; everything else is its own.
function(library_of unit out)
    if(unit MATCHES "^(db|report|ui)/")
        set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
    else()
        set(${out} "${unit}" PARENT_SCOPE)
    endif()
endfunction()

function(allowed_units unit out)
    library_of("${unit}" lib)
    if(DEFINED allow_${unit})
        set(result ${allow_${unit}})
    elseif(lib MATCHES "^(db|report|ui)$")
        set(result ${platform_below} crypto)
        file(GLOB siblings LIST_DIRECTORIES true RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/${lib}/*")
        list(APPEND result ${siblings})
    else()
        set(result "")
    endif()
    set(${out} "${result}" PARENT_SCOPE)
endfunction()

# Position of a folder in its library's order (-1 when the library states none).
set(order_index_list "")
string(REPLACE "|" ";" orders "${ORDERS}")
foreach(order IN LISTS orders)
    string(REPLACE "<" ";" folders "${order}")
    set(i 0)
    foreach(folder IN LISTS folders)
        set(rank_${folder} ${i})
        math(EXPR i "${i} + 1")
    endforeach()
endforeach()
string(REPLACE "|" ";" crossings "${CROSSINGS}")

set(failures "")
set(checked 0)
file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}"
     "${SOURCE_DIR}/platform/*.h" "${SOURCE_DIR}/platform/*.cpp" "${SOURCE_DIR}/crypto/*.h" "${SOURCE_DIR}/crypto/*.cpp"
     "${SOURCE_DIR}/db/*.h" "${SOURCE_DIR}/db/*.cpp" "${SOURCE_DIR}/report/*.h" "${SOURCE_DIR}/report/*.cpp"
     "${SOURCE_DIR}/ui/*.h" "${SOURCE_DIR}/ui/*.cpp" "${SOURCE_DIR}/app/*.h" "${SOURCE_DIR}/app/*.cpp"
     "${SOURCE_DIR}/testing/*.h" "${SOURCE_DIR}/testing/*.cpp" "${SOURCE_DIR}/bench/*.h" "${SOURCE_DIR}/bench/*.cpp"
     "${SOURCE_DIR}/tools/*.h" "${SOURCE_DIR}/tools/*.cpp" "${SOURCE_DIR}/fuzz/*.h" "${SOURCE_DIR}/fuzz/*.cpp")
foreach(source IN LISTS sources)
    unit_of("${source}" unit)
    if(unit STREQUAL "")
        continue()
    endif()
    set(is_test FALSE)
    if(source MATCHES "/tests/")
        set(is_test TRUE)
    endif()
    library_of("${unit}" lib)
    allowed_units("${unit}" allowed)
    file(STRINGS "${SOURCE_DIR}/${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
        if(NOT line MATCHES "#[ \t]*include[ \t]*\"([^\"]+)\"")
            continue()
        endif()
        set(header "${CMAKE_MATCH_1}")
        if(NOT header MATCHES "/")
            continue()  # a header beside the file
        endif()
        math(EXPR checked "${checked} + 1")
        unit_of("${header}" target)
        if(target STREQUAL "")
            continue()
        endif()
        set(why "")
        if(header MATCHES "/tests/")
            get_filename_component(own "${source}" DIRECTORY)
            get_filename_component(theirs "${header}" DIRECTORY)
            if(NOT own STREQUAL theirs)
                set(why "another folder's tests")
            endif()
        elseif(target STREQUAL unit)
            # its own folder
        elseif(unit MATCHES "^(app|bench|tools|fuzz)$")
            # the top sees everything
        elseif(target STREQUAL "app")
            set(why "the application is the top layer")
        elseif(is_test)
            library_of("${target}" target_lib)
            set(ok FALSE)
            if(target_lib STREQUAL lib OR target IN_LIST allowed)
                set(ok TRUE)
            elseif(target STREQUAL "testing")
                set(ok TRUE)
            elseif(DEFINED needs_${target})
                set(ok TRUE)
                foreach(need IN LISTS needs_${target})
                    if(NOT need STREQUAL unit AND NOT need IN_LIST allowed)
                        library_of("${need}" need_lib)
                        if(NOT need_lib STREQUAL lib)
                            set(ok FALSE)
                        endif()
                    endif()
                endforeach()
            endif()
            if(NOT ok)
                set(why "${unit} tests may not use ${target}")
            endif()
        elseif(NOT target IN_LIST allowed)
            set(why "${unit} may not use ${target}")
        elseif(DEFINED rank_${unit} AND DEFINED rank_${target} AND NOT rank_${target} LESS rank_${unit})
            if(NOT "${source}>${header}" IN_LIST crossings)
                set(why "${unit} is below ${target} in its library")
            endif()
        endif()
        if(why)
            list(APPEND failures "${source}: #include \"${header}\": ${why}")
        endif()
    endforeach()
endforeach()

# A crossing that no longer happens is dropped from the list.
foreach(crossing IN LISTS crossings)
    string(REPLACE ">" ";" parts "${crossing}")
    list(GET parts 0 file)
    list(GET parts 1 header)
    set(found FALSE)
    if(EXISTS "${SOURCE_DIR}/${file}")
        file(STRINGS "${SOURCE_DIR}/${file}" hits REGEX "#[ \t]*include[ \t]*\"${header}\"")
        if(hits)
            set(found TRUE)
        endif()
    endif()
    if(NOT found)
        list(APPEND failures "${crossing}: listed crossing no longer happens, remove it from the list")
    endif()
endforeach()

if(failures)
    list(JOIN failures "\n  " text)
    message(FATAL_ERROR "Includes against the layers:\n  ${text}")
endif()
message(STATUS "${checked} includes follow the layers")
