// Stands in for the host where the behaviour tests start one, and runs the host under valgrind's
// memcheck instead, with the same arguments. The harness starts its program from an open
// descriptor, which a script cannot be, hence a program. The build names the host and the
// directory that receives one report per process.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  std::vector<std::string> words = {
      "valgrind",
      "--tool=memcheck",
      "--error-exitcode=99",
      "--leak-check=full",
      "--errors-for-leak-kinds=definite",
      // No debugger pipes in the host's /tmp, which the tests inspect.
      "--vgdb=no",
      "--log-file=" VANTREL_MEMCHECK_LOGS "/memcheck.%p.log",
      VANTREL_MEMCHECK_HOST,
  };
  for (int i = 1; i < argc; ++i) words.emplace_back(argv[i]);
  std::vector<char*> args;
  for (std::string& word : words) args.push_back(word.data());
  args.push_back(nullptr);
  execvp(args[0], args.data());
  std::perror("memcheck_launcher: valgrind");
  return 127;
}
