// The page's programs in one module: the demonstration and the gallery beside
// it, each built from its own source with its main renamed (web/CMakeLists.txt).
// The page names the one to run as the command line's first word, as a shell
// would (?program=fire runs "fire"), and that program then reads the options
// and calls itself by that name.
#include <cstdio>
#include <cstring>

int rotozoomMain(int argc, char** argv);
int plasmaMain(int argc, char** argv);
int fireMain(int argc, char** argv);
int tunnelMain(int argc, char** argv);
int starsMain(int argc, char** argv);
int twisterMain(int argc, char** argv);

int main(int argc, char** argv) {
  const char* name = argc > 0 ? argv[0] : "rotozoom";
  auto is = [&](const char* program) { return std::strcmp(name, program) == 0; };
  if (is("rotozoom")) return rotozoomMain(argc, argv);
  if (is("plasma")) return plasmaMain(argc, argv);
  if (is("fire")) return fireMain(argc, argv);
  if (is("tunnel")) return tunnelMain(argc, argv);
  if (is("stars")) return starsMain(argc, argv);
  if (is("twister")) return twisterMain(argc, argv);
  std::fprintf(stderr, "rotozoom: no program \"%s\" here: rotozoom, plasma, fire, tunnel, stars or twister\n",
               name);
  return 2;
}
