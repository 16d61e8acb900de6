// A host application that logs through log4cxx itself, to the console of its root logger, and
// then loads the component (the library named by its argument) and initialises it. Its standard
// output shows its own lines; the component's belong in the component's log file.
#include <dlfcn.h>
#include <log4cxx/basicconfigurator.h>
#include <log4cxx/logger.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  log4cxx::BasicConfigurator::configure();
  const log4cxx::LoggerPtr logger = log4cxx::Logger::getLogger("host");
  LOG4CXX_INFO(logger, "host line before the component");
  void* component = dlopen(argv[1], RTLD_NOW);
  if (!component) {
    std::fprintf(stderr, "%s\n", dlerror());
    return 1;
  }
  const auto initialise = reinterpret_cast<void (*)()>(dlsym(component, "initOndravelLight"));
  const auto close = reinterpret_cast<void (*)()>(dlsym(component, "closeOndravel"));
  if (!initialise || !close) return 1;
  // Without an Ondravel.ini the initialisation fails, and the component logs errors.
  initialise();
  close();
  LOG4CXX_INFO(logger, "host line after the component");
  return 0;
}
