# Installs the desktop entry with its commands naming the executable by its full path
# under the prefix the installation goes to (run at install time, where
# CMAKE_INSTALL_PREFIX is that prefix). In: PICTARO_ENTRY, the entry as the sources hold
# it; PICTARO_ENTRY_OUT, where the written one is kept; PICTARO_BINDIR, PICTARO_DATADIR.
set(program "${CMAKE_INSTALL_PREFIX}/${PICTARO_BINDIR}/pictaro")
if(program MATCHES " ")
  # A path with a blank is one argument in quotes.
  set(program "\"${program}\"")
endif()
file(READ "${PICTARO_ENTRY}" entry)
string(REPLACE "\nExec=pictaro" "\nExec=${program}" entry "${entry}")
file(WRITE "${PICTARO_ENTRY_OUT}" "${entry}")
file(INSTALL "${PICTARO_ENTRY_OUT}"
  DESTINATION "${CMAKE_INSTALL_PREFIX}/${PICTARO_DATADIR}/applications")
