/*
 * The task engine: a fixed set of worker threads that run an owner's tasks.
 *
 * One engine serves one owner thread, which posts tasks and waits for them; the workers only run tasks. Posting a
 * task gives its id; waiting for an id returns once that task has finished, and everything the task wrote is
 * visible to the owner from then on. Tasks start in posting order, run concurrently on up to the worker count, and
 * finish in any order. Idle workers sleep; posting and waiting allocate nothing.
 *
 * Ownership and lifetime:
 * - mcvParallelInit takes the engine record, its thread array and one small record per worker from the memory
 *   handle it is given (null: the system heap); a pool must then lie over a 16-aligned buffer, since the record
 *   holds locks. mcvParallelUninit stops the workers and gives all of it back; the engine is gone when it returns
 *   and must not be passed again.
 * - A task's argument belongs to the owner and must stay valid until the wait for that task has returned.
 *
 * Limits: at most 16 workers, whatever is asked for and however many processors there are; at most 32 tasks
 * queued and not yet started (the 33rd is refused); at most 32 finished ids held for collection (beyond that an id
 * is dropped and "Task lost" printed on standard output, and waiting for it answers -1).
 *
 * A task must never post to or wait on its own engine, and no two threads may drive one engine.
 */
#ifndef PORTIVA_PARALLEL_H
#define PORTIVA_PARALLEL_H

#include <stdint.h>

#include "portiva/export.h"
#include "portiva/memory.h"

PORTIVA_BEGIN_DECLS

/* The engine handle. */
typedef struct __tag_mcvParallelEngine* mcvParallelEngine;

/* A task: called once on a worker with the argument it was posted with; its result is ignored. */
typedef int32_t (*mcvTaskFunc)(void* pArgument);

/* Starts an engine. With n > 0 it starts min(n, configured processors, 16) workers; with n = 0, one per online
 * processor, at most 16; always at least one. Null when memory or a thread cannot be had; nothing is left running
 * or allocated then. */
PORTIVA_API mcvParallelEngine mcvParallelInit(hMemMgr mem, uint32_t n);

/* Stops the engine: running tasks finish, queued ones never run, the workers end and everything is freed.
 * 0; -1 for a null engine; -3 when a stop is already under way. */
PORTIVA_API int32_t mcvParallelUninit(mcvParallelEngine engine);

/* Queues function(argument) for the next free worker. The task id (0 to 2147483646, counting up from 0 and then
 * from 0 again); -1 for a null engine or function; -4 when 32 tasks are queued (nothing is queued then). */
PORTIVA_API int32_t mcvAddTask(mcvParallelEngine engine, mcvTaskFunc function, void* argument);

/* Blocks until the task with this id has finished and collects it: 0. -1 for a null engine, or for an id that is
 * neither queued, running nor finished and uncollected (a negative or never issued id, one already collected, or
 * one dropped as "Task lost"). */
PORTIVA_API int32_t mcvWaitTask(mcvParallelEngine engine, int32_t id);

/* The number of workers; 0 for a null engine. */
PORTIVA_API uint32_t mcvParallelEngineCores(mcvParallelEngine engine);

/* Wakes offline processors through the system's processor hot-plug files (which only a privileged process may
 * write), remembering every processor's state; mcvTryRestoreCpu puts them back before mcvParallelUninit. Both do
 * nothing when the files cannot be read, as is usual without privileges, and report nothing. */
PORTIVA_API void mcvTryFireCpu(mcvParallelEngine engine);
PORTIVA_API void mcvTryRestoreCpu(mcvParallelEngine engine);

/* The body of each worker thread; its argument is the engine's record of that worker. Hosts never call it. */
PORTIVA_API void* mcvParallelWorker(void* worker);

PORTIVA_END_DECLS

#endif /* PORTIVA_PARALLEL_H */
