// The USB transport's table entries, as the dispatch sees them.
#pragma once

#include <cstdint>

// These signatures must match the slots of TavoTable, which the dispatch fills by position:
// create, open, read, write, close, destroy. A null from create makes the dispatch give up the
// whole object.
void* tavoUSBlibCreate(const char* address);
int32_t tavoUSBlibOpen(void* handle, int32_t mode, uint32_t port, uint8_t flag, void* eventInfo,
                       char** nameOut, int64_t timeoutCs);
int32_t tavoUSBlibRead(void* handle, uint32_t channel, uint8_t* buffer, uint64_t* length,
                       int64_t timeoutCs);
int32_t tavoUSBlibWrite(void* handle, uint32_t channel, const uint8_t* buffer, uint64_t* length,
                        int64_t timeoutCs);
int32_t tavoUSBlibClose(void* handle, uint32_t channel);
void tavoUSBlibDestroy(void* handle);
