// orbitaliscope-import: the program's importer, the only part of it that holds
// the import library.  The program starts it as the sandboxed child of every
// read of another program's file (ImportInChild); it is not for users.
#include "convert/import_sandbox.h"

int main(int argc, char** argv) {
  return orb::ImportChildMain(argc, argv);
}
