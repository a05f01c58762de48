/*
 * Hands the arguments, program name included, to Run and exits with its result.
 */
#include <string>
#include <vector>

#include "utils/restore_registration/run.h"

int main(int argc, char** argv) {
  return utils::restore_registration::Run(std::vector<std::string>(argv, argv + argc));
}
