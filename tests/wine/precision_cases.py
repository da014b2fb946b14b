#!/usr/bin/env python3
"""Finds volume cases where IEEE double arithmetic and x87 extended precision give different
float bits, for the Windows test host: with them, the real DLL's volumes tell an SSE2 build
from one that computes on the x87 (which rounds d / R and 1 - d / R to 64 bits, then to float).

    tests/wine/precision_cases.py [COUNT]

Exact rational arithmetic throughout. The search runs over ranges (32-bit floats from 0.1 to
about 20 nm) and, for each, the float distances just below the range's edge R = range * 6076,
where 1 - d / R is small and double keeps fewer of its bits than the float needs.
"""
import struct
import sys
from fractions import Fraction


def float_bits(x: Fraction) -> int:
    return struct.unpack('<I', struct.pack('<f', float(x)))[0]


def from_bits(bits: int) -> Fraction:
    return Fraction(struct.unpack('<f', struct.pack('<I', bits))[0])


def round_to(x: Fraction, bits: int) -> Fraction:
    """x rounded to nearest, ties to even, with the given significant bits (no exponent limit)."""
    if x == 0:
        return x
    sign = -1 if x < 0 else 1
    x = abs(x)
    e = x.numerator.bit_length() - x.denominator.bit_length()
    if Fraction(2) ** e > x:
        e -= 1
    scale = Fraction(2) ** (bits - 1 - e)
    n = x * scale
    whole, rest = divmod(n.numerator, n.denominator)
    if 2 * rest > n.denominator or (2 * rest == n.denominator and whole % 2):
        whole += 1
    return sign * Fraction(whole) / scale


def volume(range_nm: Fraction, d: Fraction, bits: int) -> Fraction:
    r = range_nm * 6076  # exact in double and in extended
    q = round_to(d / r, bits)
    return round_to(round_to(1 - q, bits), 24)


def main() -> int:
    wanted = int(sys.argv[1]) if len(sys.argv) > 1 else 4
    found = 0
    start = float_bits(Fraction(1, 10))
    for step in range(0, 1 << 23, 104729):  # a prime stride through the float ranges
        range_bits = start + step * 5
        range_nm = from_bits(range_bits)
        r = range_nm * 6076
        edge = float_bits(r)
        for below in range(0, 4):
            d_bits = edge - below
            d = from_bits(d_bits)
            if not d < r:
                continue
            double, extended = volume(range_nm, d, 53), volume(range_nm, d, 64)
            if double != extended:
                print(f'range 0x{range_bits:08X} ({float(range_nm)!r} nm), distance 0x{d_bits:08X} '
                      f'({float(d)!r} ft): double 0x{float_bits(double):08X}, extended 0x{float_bits(extended):08X}')
                found += 1
                break
        if found >= wanted:
            return 0
    return 1


if __name__ == '__main__':
    sys.exit(main())
