#!/usr/bin/env python3
"""Times programs on one photograph in turn: each round starts every program
once, in reverse order every other round, so that a machine that speeds up or
slows down during the runs weighs on all of them alike (hyperfine runs one
command's runs after the other). Prints the median wall time of each, in
seconds, tab-separated, in the order given.

    bench/in_turn.py ROUNDS PHOTO PROGRAM...

Each program runs as `PROGRAM PHOTO`, its output discarded; one warm-up round
comes first. A program that fails ends the script with its status.
"""
import os
import statistics
import sys
import time


def run_once(program, photo, devnull):
    actions = [(os.POSIX_SPAWN_DUP2, devnull, 1), (os.POSIX_SPAWN_DUP2, devnull, 2)]
    start = time.perf_counter()
    pid = os.posix_spawn(program, [program, photo], os.environ, file_actions=actions)
    _, wait_status = os.waitpid(pid, 0)
    elapsed = time.perf_counter() - start
    status = os.waitstatus_to_exitcode(wait_status)
    if status not in (0, 1):  # 1: no object found, a report too
        sys.exit(f"bench/in_turn.py: {program} {photo} failed (status {status})")
    return elapsed


def main():
    if len(sys.argv) < 4:
        sys.exit("usage: bench/in_turn.py ROUNDS PHOTO PROGRAM...")
    rounds, photo, programs = int(sys.argv[1]), sys.argv[2], sys.argv[3:]
    devnull = os.open(os.devnull, os.O_WRONLY)
    times = {p: [] for p in programs}
    for program in programs:
        run_once(program, photo, devnull)
    for r in range(rounds):
        for program in programs if r % 2 == 0 else reversed(programs):
            times[program].append(run_once(program, photo, devnull))
    print("\t".join(str(statistics.median(times[p])) for p in programs))


if __name__ == "__main__":
    main()
