#pragma once
// File and directory services with the meanings the component relies on, one header per concern;
// the layers above include this one. Every call that fails returns false and leaves the reason in
// the last error (LastError.h).
#include "platform/AtomicSave.h"
#include "platform/CurrentDirectory.h"
#include "platform/FileAttributes.h"
#include "platform/FileCalls.h"
#include "platform/FileCopy.h"
#include "platform/FileMove.h"
#include "platform/RegularFile.h"
#include "platform/RootDirectory.h"
