#include "processor/NewProjectAudioProcessor.h"
#include <gtest/gtest.h>
TEST (Placeholder, Builds) { SUCCEED(); }
