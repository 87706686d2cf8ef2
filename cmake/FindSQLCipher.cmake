# SQLCipher (libsqlcipher-dev): the one SQLite of every process. The store
# uses it keyed; the dev server uses it without a key. Two SQLite libraries
# in one process share every symbol name, so nothing links libsqlite3.
#   SQLCipher::SQLCipher   include as <sqlcipher/sqlite3.h>
find_path(SQLCipher_INCLUDE_DIR NAMES sqlcipher/sqlite3.h)
find_library(SQLCipher_LIBRARY NAMES sqlcipher)

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(SQLCipher REQUIRED_VARS SQLCipher_LIBRARY SQLCipher_INCLUDE_DIR)

if(SQLCipher_FOUND AND NOT TARGET SQLCipher::SQLCipher)
  add_library(SQLCipher::SQLCipher UNKNOWN IMPORTED)
  set_target_properties(SQLCipher::SQLCipher PROPERTIES
    IMPORTED_LOCATION "${SQLCipher_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${SQLCipher_INCLUDE_DIR}"
    # Declares the key operations in the header.
    INTERFACE_COMPILE_DEFINITIONS SQLITE_HAS_CODEC=1)
endif()
mark_as_advanced(SQLCipher_INCLUDE_DIR SQLCipher_LIBRARY)
