# Runs at the end of every project() of the tablet build (aarch64.cmake):
# find_library takes static archives only, and for the program itself the
# imported targets of the outside libraries are turned into their static form.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
set(OPENSSL_USE_STATIC_LIBS TRUE)
set(ZLIB_USE_STATIC_LIBS TRUE)

if(NOT PROJECT_NAME STREQUAL "quorlin")
  return()
endif()

# The tablet build leaves out the desktop tools, and with them the top-level
# search for libpng that some test folders rely on; make it here.
find_package(PNG REQUIRED)

# The C library functions that would need the build machine's shared C
# library at run time (no_nss.c says why); the link check in scripts/tablet/build
# fails on any other.
set(QUORLIN_TABLET_WRAPPED getaddrinfo freeaddrinfo getnameinfo gethostbyname getservbyname getservbyname_r getservbyport_r dlopen)

# Every executable of the tree, in every folder.
function(quorlin_tablet_executables dir out)
  get_directory_property(targets DIRECTORY ${dir} BUILDSYSTEM_TARGETS)
  set(found "")
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "EXECUTABLE")
      list(APPEND found ${t})
    endif()
  endforeach()
  get_directory_property(subdirs DIRECTORY ${dir} SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    quorlin_tablet_executables(${sub} more)
    list(APPEND found ${more})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Called once the whole tree is read, when every target exists.
function(quorlin_tablet_static)
  quorlin_tablet_executables(${CMAKE_SOURCE_DIR} executables)
  set(wrap "")
  foreach(fn IN LISTS QUORLIN_TABLET_WRAPPED)
    list(APPEND wrap "LINKER:--wrap=${fn}")
  endforeach()
  foreach(t IN LISTS executables)
    target_sources(${t} PRIVATE ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/no_nss.c)
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
      target_sources(${t} PRIVATE ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/clock64.cpp)
    endif()
    target_link_options(${t} PRIVATE ${wrap})
  endforeach()

  get_directory_property(imported DIRECTORY ${CMAKE_SOURCE_DIR} IMPORTED_TARGETS)
  foreach(t IN LISTS imported)
    # Debian's Abseil CMake files name the shared objects; the archives lie
    # beside them.
    if(t MATCHES "^absl::")
      get_target_property(type ${t} TYPE)
      if(NOT type STREQUAL "INTERFACE_LIBRARY")
        get_target_property(configs ${t} IMPORTED_CONFIGURATIONS)
        foreach(c IN LISTS configs)
          get_target_property(loc ${t} IMPORTED_LOCATION_${c})
          if(loc MATCHES "^(.*)\\.so[.0-9]*$")
            set_target_properties(${t} PROPERTIES IMPORTED_LOCATION_${c} "${CMAKE_MATCH_1}.a" IMPORTED_SONAME_${c} "")
          endif()
        endforeach()
      endif()
    endif()
    # A static archive needs what its .pc file lists as private.
    if(t MATCHES "^PkgConfig::(.+)$")
      set(prefix ${CMAKE_MATCH_1})
      set(extra "")
      foreach(dir IN LISTS ${prefix}_STATIC_LIBRARY_DIRS)
        list(APPEND extra "-L${dir}")
      endforeach()
      foreach(lib IN LISTS ${prefix}_STATIC_LIBRARIES)
        list(APPEND extra "-l${lib}")
      endforeach()
      if(extra)
        set_property(TARGET ${t} APPEND PROPERTY INTERFACE_LINK_LIBRARIES ${extra})
      endif()
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL quorlin_tablet_static)
