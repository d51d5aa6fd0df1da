#pragma once
// The framework's VST2 client includes this name; the interface comes from FST.
#include <pluginterfaces/fst/aeffectx.h>
