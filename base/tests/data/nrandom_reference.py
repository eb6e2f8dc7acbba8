#!/usr/bin/python3
"""Reference model of the program's random generator, kept apart from the C++ code.

MT19937 generation and tempering, with the generator's own seeding: x = seed | 1,
state[0] = x, state[i] = state[i - 1] * 69069 mod 2**32. A fresh generator reloads at
the first draw and then hands out state[1] .. state[623] before the next reload.
Prints, per seed, the draws that NRandomTest.cpp checks.
"""

N, M = 624, 397
MASK = 0xFFFFFFFF


def seeded(seed):
    x = (seed | 1) & MASK
    state = [x]
    for _ in range(1, N):
        x = (x * 69069) & MASK
        state.append(x)
    return state


def reload(state):
    for i in range(N):
        nxt = state[(i + 1) % N]
        y = (state[i] & 0x80000000) | (nxt & 0x7FFFFFFF)
        state[i] = state[(i + M) % N] ^ (y >> 1) ^ (0x9908B0DF if nxt & 1 else 0)


def temper(y):
    y ^= y >> 11
    y ^= (y << 7) & 0x9D2C5680
    y ^= (y << 15) & 0xEFC60000
    y ^= y >> 18
    return y & MASK


def draws(seed, count):
    state = seeded(seed)
    out = []
    index = N  # exhausted: the first draw reloads
    while len(out) < count:
        if index >= N:
            reload(state)
            index = 0
        out.append(temper(state[index]))
        index += 1
    return out


if __name__ == "__main__":
    picks = [0, 1, 2, 622, 623, 624, 625, 1247, 1248, 1249, 1299]
    for seed in (0, 1, 5489, 0xFFFFFFFF):
        values = draws(seed, 1300)
        print("seed 0x%08X: " % seed + ", ".join("%d: 0x%08X" % (i, values[i]) for i in picks))
