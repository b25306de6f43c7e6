# Fails when the library LIBRARY leaves undefined a symbol of the POSIX system interface
# (files, descriptors, processes, signals, terminals, time of day): the core must build for a
# host that has none of them.
execute_process(COMMAND ${NM} -u -C --format=posix ${LIBRARY} OUTPUT_VARIABLE undefined
                RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "nm failed on ${LIBRARY}")
endif()
set(posix
  open openat creat close read write pread pwrite lseek fsync ftruncate unlink unlinkat
  rename renameat mkdir rmdir stat fstat lstat fstatat access faccessat opendir readdir
  closedir dup dup2 pipe pipe2 fcntl ioctl poll ppoll select pselect epoll_wait fork vfork
  execve execv execvp posix_spawn posix_spawnp waitpid wait kill raise sigaction sigprocmask
  pthread_sigmask signal tcgetattr tcsetattr isatty ttyname getpid setsid setpgid
  clock_gettime gettimeofday nanosleep usleep sleep mmap munmap setenv)
set(found)
string(REPLACE "\n" ";" lines "${undefined}")
foreach(line ${lines})
  string(REGEX MATCH "^[^ ]+" symbol "${line}")
  string(REGEX REPLACE "@.*" "" symbol "${symbol}")
  list(FIND posix "${symbol}" at)
  if(NOT at EQUAL -1)
    list(APPEND found ${symbol})
  endif()
endforeach()
if(found)
  list(REMOVE_DUPLICATES found)
  message(FATAL_ERROR "the core calls the system interface: ${found}")
endif()
message(STATUS "no system call in ${LIBRARY}")
