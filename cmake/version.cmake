# The version of what a source folder builds, and whether that is a release;
# and the date of the changelog's top entry, which stamps every file that a
# release archives.
#
# A release stands for exactly one commit: the one tagged v<version>, or,
# where no such tag exists, the one that made the changelog's top entry (the
# source archive ships every tracked file with its commit's time, so each
# later commit changes what a release would ship). The changelog's top
# entry must name the project's version. Any other build says what it is
# built from: <version>+git.<commits since the tag or the entry>.<commit>,
# with .dirty where tracked files differ from the commit, as they stand at
# each build (the configure runs again when one changes). The source archive
# has no git, so it carries the version it was made for in release-version.
#
# Included by CMakeLists.txt and by the package's settings at cpack time.
# Run as a script, it prints the changelog's date in seconds since 1970:
#
#   cmake -DSURVEY_SOURCE_DIR=folder -P cmake/version.cmake

# The file the source archive adds, which holds the version it was made for.
set(SURVEY_ARCHIVE_VERSION_FILE release-version)

# The seconds since 1970 of a changelog date: "Tue, 22 Dec 2026 12:00:00 +0000".
# Empty when the date is not of that form, or its weekday is not its date's.
function(survey_changelog_seconds date result)
    set(${result} "" PARENT_SCOPE)
    set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
    set(weekdays Thu Fri Sat Sun Mon Tue Wed) # 1 January 1970 was a Thursday
    set(number "0*([0-9]+)")
    set(name "([A-Z][a-z][a-z])")
    set(zone "([+-][0-9][0-9][0-9][0-9])")
    if(NOT date MATCHES "^${name}, ${number} ${name} ([0-9][0-9][0-9][0-9]) ${number}:${number}:${number} ${zone}$")
        return()
    endif()
    set(weekday ${CMAKE_MATCH_1})
    set(day ${CMAKE_MATCH_2})
    list(FIND months ${CMAKE_MATCH_3} month)
    set(year ${CMAKE_MATCH_4})
    math(EXPR time_of_day "${CMAKE_MATCH_5} * 3600 + ${CMAKE_MATCH_6} * 60 + ${CMAKE_MATCH_7}")
    string(SUBSTRING ${CMAKE_MATCH_8} 0 1 offset_sign)
    string(SUBSTRING ${CMAKE_MATCH_8} 1 2 offset_hours)
    string(SUBSTRING ${CMAKE_MATCH_8} 3 2 offset_minutes)
    math(EXPR offset "${offset_sign}(${offset_hours} * 3600 + ${offset_minutes} * 60)")
    if(month EQUAL -1)
        return()
    endif()
    # Days since 1 March of year 0 in the proleptic Gregorian calendar,
    # counting years from March so that a leap day ends its year; then
    # from 1 January 1970.
    set(march_year ${year})
    if(month LESS 2)
        math(EXPR march_year "${year} - 1")
    endif()
    math(EXPR day_of_year "(153 * ((${month} + 10) % 12) + 2) / 5 + ${day} - 1")
    math(EXPR leap_days "${march_year} / 4 - ${march_year} / 100 + ${march_year} / 400")
    math(EXPR days "${march_year} * 365 + ${leap_days} + ${day_of_year} - 719468")
    math(EXPR weekday_index "${days} % 7")
    list(GET weekdays ${weekday_index} expected_weekday)
    if(NOT weekday STREQUAL expected_weekday)
        return()
    endif()
    math(EXPR seconds "${days} * 86400 + ${time_of_day} - ${offset}")
    set(${result} ${seconds} PARENT_SCOPE)
endfunction()

# The version named by the changelog's top entry, and its date in seconds
# since 1970 (empty where its signature line gives none).
function(survey_changelog_entry changelog version_result seconds_result)
    file(STRINGS ${changelog} heading LIMIT_COUNT 1)
    string(REGEX REPLACE "^[^ ]+ \\(([^)]*)\\).*$" "\\1" version "${heading}")
    file(STRINGS ${changelog} signature REGEX "^ -- " LIMIT_COUNT 1)
    string(REGEX REPLACE "^ -- .*  " "" date "${signature}")
    survey_changelog_seconds("${date}" seconds)
    set(${version_result} "${version}" PARENT_SCOPE)
    set(${seconds_result} "${seconds}" PARENT_SCOPE)
endfunction()

function(survey_git source result)
    execute_process(COMMAND git -C ${source} --no-optional-locks ${ARGN}
        OUTPUT_VARIABLE output ERROR_QUIET RESULT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT status EQUAL 0)
        set(output "")
    endif()
    set(${result} "${output}" PARENT_SCOPE)
endfunction()

# From a git checkout: the version, and why it is no release (empty when it
# is one). The files that tell when the commit or the tracked files change
# are added to files_result: git's own (the commit, the tags, the index) and
# every tracked file, so that an edit, or its undoing, has the next build
# say so.
function(survey_version_from_git source project_version entry_version version_result why_result files_result)
    survey_git(${source} head rev-parse --verify -q HEAD)
    survey_git(${source} abbreviated rev-parse --short=12 HEAD)
    if(NOT head)
        set(${version_result} ${project_version}+unknown PARENT_SCOPE)
        set(${why_result} "git gives no commit for ${source}" PARENT_SCOPE)
        return()
    endif()
    survey_git(${source} git_files rev-parse --path-format=absolute --git-path HEAD --git-path logs/HEAD
        --git-path packed-refs --git-path refs/tags --git-path index)
    survey_git(${source} tracked ls-files)
    string(REPLACE "\n" ";" git_files "${git_files}")
    string(REPLACE "\n" ";" tracked "${tracked}")
    list(TRANSFORM tracked PREPEND ${source}/)
    list(APPEND git_files ${tracked})
    list(FILTER git_files EXCLUDE REGEX "^$")
    set(existing "")
    foreach(file IN LISTS git_files)
        if(EXISTS ${file})
            list(APPEND existing ${file})
        endif()
    endforeach()
    set(${files_result} ${existing} PARENT_SCOPE)

    set(tag v${project_version})
    survey_git(${source} tagged rev-parse --verify -q refs/tags/${tag}^{commit})
    # The commits that wrote the changelog's top entry, up to its signature.
    survey_git(${source} blame blame --root --porcelain -L "1,/^ -- /" HEAD -- doc/changelog.in)
    string(REGEX MATCHALL "(^|\n)[0-9a-f]+ [0-9]+ [0-9]+" entry_commits "${blame}")
    string(REGEX REPLACE "(^|\n)([0-9a-f]+) [^;]*" "\\2" entry_commits "${entry_commits}")
    list(REMOVE_DUPLICATES entry_commits)
    # A shallow clone may lack them: blame then names the oldest commits it
    # has, whose history is cut off, and that tells nothing.
    survey_git(${source} shallow rev-parse --is-shallow-repository)
    set(cut_off "")
    if(shallow STREQUAL "true")
        survey_git(${source} oldest rev-list --max-parents=0 HEAD)
        string(REPLACE "\n" "|" oldest "${oldest}")
        set(cut_off ${entry_commits})
        list(FILTER cut_off INCLUDE REGEX "^(${oldest})$")
    endif()

    if(tagged)
        execute_process(COMMAND git -C ${source} merge-base --is-ancestor ${tagged} HEAD
            RESULT_VARIABLE not_ancestor OUTPUT_QUIET ERROR_QUIET)
    endif()
    if(tagged AND not_ancestor EQUAL 0)
        set(since ${tagged})
        set(from "the tag ${tag}")
    else()
        set(since ${entry_commits})
        set(from "the commit that made the changelog's top entry")
    endif()
    survey_git(${source} count rev-list --count HEAD --not ${since})
    survey_git(${source} changed status --porcelain --untracked-files=no)

    set(why "")
    if(NOT entry_version STREQUAL project_version)
        set(why "the changelog's top entry is for ${entry_version}, the project's version is ${project_version}")
    elseif(changed)
        set(why "tracked files differ from the commit")
    elseif(tagged AND NOT tagged STREQUAL head)
        set(why "the tag ${tag} is on another commit")
    elseif(NOT tagged AND cut_off)
        set(why "the clone is too shallow to hold the commit that made the changelog's top entry")
    elseif(NOT count STREQUAL "0")
        set(why "commits made since ${from}: ${count}")
    endif()
    if(why)
        set(version ${project_version}+git.${count}.${abbreviated})
        if(changed)
            string(APPEND version .dirty)
        endif()
    else()
        set(version ${project_version})
    endif()
    set(${version_result} ${version} PARENT_SCOPE)
    set(${why_result} "${why}" PARENT_SCOPE)
endfunction()

# The version of what `source` builds (release or not), and why it is no
# release: empty when it is one. The files whose change calls for working
# it out again are added to files_result.
function(survey_version source project_version version_result why_result files_result)
    survey_changelog_entry(${source}/doc/changelog.in entry_version seconds)
    set(files ${source}/doc/changelog.in)
    if(EXISTS ${source}/.git)
        survey_version_from_git(${source} ${project_version} "${entry_version}" version why git_files)
        list(APPEND files ${git_files})
    elseif(EXISTS ${source}/${SURVEY_ARCHIVE_VERSION_FILE})
        file(STRINGS ${source}/${SURVEY_ARCHIVE_VERSION_FILE} version LIMIT_COUNT 1)
        list(APPEND files ${source}/${SURVEY_ARCHIVE_VERSION_FILE})
        set(why "")
        if(NOT version STREQUAL project_version)
            set(why "the source archive was made for ${version}, the project's version is ${project_version}")
        elseif(NOT entry_version STREQUAL project_version)
            set(why "the changelog's top entry is for ${entry_version}, the project's version is ${project_version}")
        endif()
    else()
        set(version ${project_version}+unknown)
        set(why "neither a git checkout nor the source archive of a release")
    endif()
    set(${version_result} ${version} PARENT_SCOPE)
    set(${why_result} "${why}" PARENT_SCOPE)
    set(${files_result} ${files} PARENT_SCOPE)
endfunction()

# The time stamp of every file that a release archives: the date of the
# changelog's top entry, in seconds since 1970. Stops where there is none.
function(survey_release_time source result)
    survey_changelog_entry(${source}/doc/changelog.in version seconds)
    if(seconds STREQUAL "")
        message(FATAL_ERROR "doc/changelog.in: the top entry has no \" -- maintainer  date\" line with a date "
            "such as \"Tue, 22 Dec 2026 12:00:00 +0000\" to take the time stamps of the release from")
    endif()
    set(${result} ${seconds} PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    survey_release_time(${SURVEY_SOURCE_DIR} seconds)
    execute_process(COMMAND ${CMAKE_COMMAND} -E echo ${seconds})
endif()
