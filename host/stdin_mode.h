#pragma once

#include <cstdio>

// Makes the request stream deliver bytes unchanged.
void setBinaryMode(std::FILE* input);
