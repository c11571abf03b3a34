#pragma once
#include "WavReader.h" // the former name of that header, kept while callers move to it
