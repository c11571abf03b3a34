# Sound tests run once on each private sound server the tests start (tests/support): PulseAudio
# (fixture "pulse", start-pulse.sh in <build>/pulse) and PipeWire with its PulseAudio service
# (fixture "pipewire", start-pipewire.sh in <build>/pipewire). The PipeWire copy of each test has
# the name prefix "pipewire.". Both servers may run at once (each has its own folder and socket);
# the tests of one server run one at a time (RESOURCE_LOCK per server).
set(GRISP_PULSE_DIR ${CMAKE_BINARY_DIR}/pulse)
set(GRISP_PIPEWIRE_DIR ${CMAKE_BINARY_DIR}/pipewire)
set(GRISP_SOUND_SERVERS pulseaudio pipewire)

# _grisp_sound_server(SERVER SUFFIX): the fixture, lock, test name prefix, folder and environment
# of one server, as grisp_sound_<what> in the caller's scope; SUFFIX is added to the server's
# folder (for tests that start their own server in a folder beside the shared one's).
macro(_grisp_sound_server server suffix)
  if("${server}" STREQUAL "pulseaudio")
    set(grisp_sound_fixture pulse)
    set(grisp_sound_lock sound)
    set(grisp_sound_prefix "")
    set(grisp_sound_dir ${GRISP_PULSE_DIR}${suffix})
    set(grisp_sound_socket ${grisp_sound_dir}/runtime/native)
    set(grisp_sound_runtime ${grisp_sound_dir}/runtime)
  elseif("${server}" STREQUAL "pipewire")
    set(grisp_sound_fixture pipewire)
    set(grisp_sound_lock sound-pipewire)
    set(grisp_sound_prefix "pipewire.")
    set(grisp_sound_dir ${GRISP_PIPEWIRE_DIR}${suffix})
    set(grisp_sound_socket ${grisp_sound_dir}/runtime/pulse/native)
    set(grisp_sound_runtime ${grisp_sound_dir}/runtime/pulse)
  else()
    message(FATAL_ERROR "unknown sound server '${server}'")
  endif()
  # What a sound test needs to find the server, its sink, sources and FIFOs. GRISP_SOUND_SERVER
  # tells the tests that start servers of their own which kind to start.
  set(grisp_sound_environment
    GRISP_SOUND_SERVER=${server}
    PULSE_SERVER=unix:${grisp_sound_socket}
    PULSE_RUNTIME_PATH=${grisp_sound_runtime}
    PULSE_STATE_PATH=${grisp_sound_dir}/state
    PULSE_COOKIE=${grisp_sound_dir}/state/cookie
    GRISP_PULSE_DIR=${grisp_sound_dir}
    GRISP_TEST_SINK=grisp_sink
    GRISP_TEST_SOURCE=grisp_mic
    GRISP_TEST_PIPE_SOURCE=grisp_pipe
    GRISP_TEST_PIPE=${grisp_sound_dir}/pipe
    GRISP_TEST_PIPE2_SOURCE=grisp_pipe2
    GRISP_TEST_PIPE2=${grisp_sound_dir}/pipe2
  )
endmacro()

# grisp_sound_test(NAME name COMMAND command... [LABELS label...] [ENVIRONMENT var=value...]
#                  [OWN_SERVER lock])
# Registers a sound test once per server ("name" and "pipewire.name"), each after its server's
# fixture (failing if that server did not start), one at a time per server, with that server's
# environment and the label "sound". OWN_SERVER: the test starts a server of its own, of the
# kind GRISP_SOUND_SERVER names, in the folder GRISP_PULSE_DIR names (the shared server's folder
# with "-window" or another suffix: the lock's name), so it needs no fixture and takes that lock.
function(grisp_sound_test)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "NAME;OWN_SERVER" "COMMAND;LABELS;ENVIRONMENT")
  foreach(server IN LISTS GRISP_SOUND_SERVERS)
    if(arg_OWN_SERVER)
      _grisp_sound_server(${server} "-${arg_OWN_SERVER}")
    else()
      _grisp_sound_server(${server} "")
    endif()
    set(name ${grisp_sound_prefix}${arg_NAME})
    add_test(NAME ${name} COMMAND ${arg_COMMAND})
    set(environment ${grisp_sound_environment} ${arg_ENVIRONMENT})
    set_tests_properties(${name} PROPERTIES LABELS "sound;${arg_LABELS}" ENVIRONMENT "${environment}")
    if(arg_OWN_SERVER)
      set_tests_properties(${name} PROPERTIES RESOURCE_LOCK ${grisp_sound_lock}-${arg_OWN_SERVER})
    else()
      set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED ${grisp_sound_fixture}
        RESOURCE_LOCK ${grisp_sound_lock})
    endif()
  endforeach()
endfunction()

# grisp_discover_sound_tests(target [TEST_PREFIX prefix] [PROPERTIES name value...]
#                            [OWN_SERVER suffix] [ENVIRONMENT var=value...])
# gtest_discover_tests once per server, as grisp_sound_test does for one test. The environment
# is set by a file of our own that ctest reads after the discovered tests: gtest_discover_tests
# would split a list of variables in its PROPERTIES and keep only the first.
function(grisp_discover_sound_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "TEST_PREFIX;OWN_SERVER" "PROPERTIES;ENVIRONMENT")
  foreach(server IN LISTS GRISP_SOUND_SERVERS)
    if(arg_OWN_SERVER)
      _grisp_sound_server(${server} "-${arg_OWN_SERVER}")
      set(server_properties RESOURCE_LOCK ${grisp_sound_lock}-${arg_OWN_SERVER})
    else()
      _grisp_sound_server(${server} "")
      set(server_properties FIXTURES_REQUIRED ${grisp_sound_fixture} RESOURCE_LOCK ${grisp_sound_lock})
    endif()
    set(list_name grisp_sound_${target}_${server})
    gtest_discover_tests(${target} TEST_PREFIX "${grisp_sound_prefix}${arg_TEST_PREFIX}" TEST_LIST ${list_name}
      PROPERTIES LABELS sound ${server_properties} ${arg_PROPERTIES}
      DISCOVERY_TIMEOUT 30)
    set(environment ${grisp_sound_environment} ${arg_ENVIRONMENT})
    set(file ${CMAKE_CURRENT_BINARY_DIR}/${target}-${server}-environment.cmake)
    file(WRITE ${file}
      "if(${list_name})\n"
      "  set_tests_properties(\${${list_name}} PROPERTIES ENVIRONMENT [==[${environment}]==])\n"
      "endif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${file})
  endforeach()
endfunction()
