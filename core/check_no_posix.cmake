# Fails when the library LIBRARY leaves undefined a symbol of the POSIX system interface
# (files, descriptors, processes, signals, terminals, time of day, the environment) or of
# the C++ library's ways to them (clocks, file streams, std::filesystem, this_thread): the
# core must build for a host that has none of them. Names are read demangled, so a C++
# call is seen as what it is.
#
# With EXPECT (names as reported, separated by commas), the check is run on a library that uses each
# on purpose, and fails unless every one of them is found: the check's own test.
execute_process(COMMAND ${NM} -u -C ${LIBRARY} OUTPUT_VARIABLE undefined RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
set(posix
  open openat creat close read write pread pwrite lseek fsync ftruncate unlink unlinkat
  rename renameat mkdir rmdir stat fstat lstat fstatat access faccessat opendir readdir
  closedir dup dup2 pipe pipe2 fcntl ioctl poll ppoll select pselect epoll_wait fork vfork
  execve execv execvp posix_spawn posix_spawnp waitpid wait kill raise sigaction sigprocmask
  pthread_sigmask signal tcgetattr tcsetattr isatty ttyname getpid setsid setpgid
  clock_gettime gettimeofday nanosleep usleep sleep mmap munmap setenv getenv secure_getenv
  system popen fopen fopen64 freopen time clock sched_yield pthread_self pthread_create)
# Demangled C++ names, by what they start with.
set(cxx_prefixes
  "std::chrono::_V2::steady_clock::now" "std::chrono::_V2::system_clock::now"
  "std::basic_ifstream" "std::basic_ofstream" "std::basic_fstream" "std::basic_filebuf"
  "std::filesystem::" "std::this_thread::" "std::random_device")
set(found)
string(REPLACE "\n" ";" lines "${undefined}")
foreach(line ${lines})
  if(NOT line MATCHES "^ *U (.+)$")
    continue()
  endif()
  string(REGEX REPLACE "@.*" "" symbol "${CMAKE_MATCH_1}")
  list(FIND posix "${symbol}" at)
  if(NOT at EQUAL -1)
    list(APPEND found "${symbol}")
    continue()
  endif()
  foreach(prefix ${cxx_prefixes})
    string(FIND "${symbol}" "${prefix}" at)
    if(at EQUAL 0)
      list(APPEND found "${prefix}")
      break()
    endif()
  endforeach()
endforeach()
if(found)
  list(REMOVE_DUPLICATES found)
endif()
if(DEFINED EXPECT)
  string(REPLACE "," ";" expected "${EXPECT}")
  set(missed)
  foreach(name ${expected})
    list(FIND found "${name}" at)
    if(at EQUAL -1)
      list(APPEND missed "${name}")
    endif()
  endforeach()
  if(missed)
    message(FATAL_ERROR "the check did not see: ${missed} (it saw: ${found})")
  endif()
  message(STATUS "the check saw every planted use: ${found}")
  return()
endif()
if(found)
  message(FATAL_ERROR "the core calls the system interface: ${found}")
endif()
message(STATUS "no system call in ${LIBRARY}")
