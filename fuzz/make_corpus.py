#!/usr/bin/env python3
"""Writes the seed corpus of the scenery fuzzer: a few host sessions in the event encoding
that fuzz/scenery_fuzzer.cpp describes. Run it again after changing the encoding."""
import os
import struct
import sys

INIT_PRIVATE, INIT, CREATE, READ_TAG, PREPARE, DESTROY, UPDATE = range(7)
TEXT, INT, FLOAT, DISTANCE, DEFAULT_DISTANCE, ALLOCATION, SOUNDS, LOAD, OTHER, BROKEN_TABLE = range(7, 17)
FILE, DIST, NUM, ARRY = range(4)
# Bits of the broken table's mask, one per service, in the fuzzer's kUsedSlots order.
(NEW_OBJECT_HANDLE, REGISTER, READ_INT, READ_FLOAT, READ_STRING, LOAD_SOUND, IS_SOUND_VALID,
 SET_VOLUME, SET_POSITION, ALLOCATE, GET_USER_POSITION, MEASURE_DISTANCE) = (1 << bit for bit in range(12))


def u16(value):
    return struct.pack("<H", value & 0xFFFF)


def u32(value):
    return struct.pack("<I", value & 0xFFFFFFFF)


def f32(value):
    return bytes([1]) + struct.pack("<f", value)


def raw_float_bits(bits):
    return bytes([1]) + u32(bits)


class Session:
    def __init__(self):
        self.data = bytearray()

    def event(self, opcode, *operands):
        self.data.append(opcode)
        for operand in operands:
            self.data += operand if isinstance(operand, (bytes, bytearray)) else bytes([operand])
        return self

    def bind(self, reference=0x5EED, context=0xC0):
        return self.event(INIT_PRIVATE, u32(reference)).event(INIT, u32(context))

    def text(self, value):
        value = value.encode()
        if len(value) < 256:
            return self.event(TEXT, 1, len(value), value)
        equals = value.find(b"=")
        return self.event(TEXT, 2, u16(len(value)), value[0], u16(equals if equals >= 0 else 0xFFFF))

    def unterminated(self, fill, equals=0xFFFF):
        # fills all the room ReadString is given and writes no NUL
        return self.event(TEXT, 3, ord(fill), u16(equals))

    def tag(self, handle, tag):
        return self.event(READ_TAG, handle, tag)

    def record(self, handle, file, range_nm, entries):
        self.text(file).tag(handle, FILE)
        self.event(FLOAT, f32(range_nm)).tag(handle, DIST)
        self.event(INT, 1, u32(len(entries))).tag(handle, NUM)
        for entry in entries:
            self.text(entry)
        return self.tag(handle, ARRY)

    def distance(self, feet):
        return self.event(DEFAULT_DISTANCE, f32(feet))


def road_of_one_record():
    s = Session().bind().event(CREATE, 0)
    s.record(0, "harbour", 1.0, ["N1=a.wav", "", "N3=c=d.wav", "no file"])
    s.event(PREPARE, 0)
    for feet in (9000.0, 3038.0, 0.0, 6076.0):
        s.distance(feet).event(UPDATE)
    s.event(DISTANCE, f32(10.0)).event(DISTANCE, 0).event(UPDATE)  # the second stores nothing
    return s.event(DESTROY, 0).event(UPDATE).event(OTHER)


def refused_blocks():
    s = Session().bind().event(ALLOCATION, u32(0b1010_0100), 0).event(CREATE, 0).event(CREATE, 0)
    s.record(0, "first", 2.0, ["A=a.wav", "B=b.wav"])
    s.record(1, "second", 0.5, ["C=c.wav", "D=d.wav", "E=e.wav"])
    s.distance(100.0).event(UPDATE)
    s.event(ALLOCATION, u32(0), 1).event(CREATE, 0).tag(2, NUM)  # every block refused from here
    return s.event(DESTROY, 0).event(DESTROY, 0)


def texts_at_and_beyond_the_limits():
    s = Session().bind().event(CREATE, 0)
    s.text("f" * 31).tag(0, FILE).text("g" * 40).tag(0, FILE).text("").tag(0, FILE)
    s.event(INT, 2, 3).tag(0, NUM)
    s.text("P=" + "x" * 253).text("Q=" + "y" * 298).text("")
    s.tag(0, ARRY)
    s.text("R=r.wav").text("S").text("T=t.wav").tag(0, ARRY)  # every text replaced
    s.event(INT, 2, 0).tag(0, NUM).tag(0, ARRY)  # the array stays, holding nulls
    s.event(INT, 2, 0xFB).tag(0, NUM)  # -5
    s.event(INT, 1, u32(0x40000000)).tag(0, NUM)
    s.event(INT, 1, u32(0x3FFFFFFF)).tag(0, NUM)
    s.event(INT, 1, u32(0x7FFFFFFF)).tag(0, NUM)
    s.event(INT, 1, u32(0x80000000)).tag(0, NUM)
    s.event(INT, 2, 2).tag(0, NUM).text("U=u.wav").tag(0, ARRY)  # one text short
    s.event(FLOAT, f32(1.0)).tag(0, DIST).distance(1.0).event(UPDATE)
    return s.event(READ_TAG, 0, 0xF0, u32(0x77786B7A)).event(READ_TAG, 0, 0xF0, u32(0))


def odd_numbers():
    s = Session().bind().event(CREATE, 0)
    s.record(0, "odd", 1.0, ["A=a.wav", "B=b.wav"])
    for bits in (0x7FC00000, 0x7F800000, 0xFF800000, 0x7F7FFFFF, 0x00000001, 0x80000000):
        s.event(FLOAT, raw_float_bits(bits)).tag(0, DIST)
        s.event(DISTANCE, raw_float_bits(bits)).event(DISTANCE, f32(-5.0)).event(UPDATE)
    s.event(FLOAT, 0).tag(0, DIST).event(DEFAULT_DISTANCE, 0).event(UPDATE)
    return s


def sounds_and_handles():
    s = Session().bind().event(SOUNDS, 1).event(LOAD, u32(0)).event(LOAD, u32(7))
    s.event(CREATE, 0).record(0, "a", 1.0, ["A=a.wav", "B=b.wav"]).distance(10.0).event(UPDATE)
    s.event(SOUNDS, 0).event(UPDATE).event(SOUNDS, 3).event(UPDATE).event(SOUNDS, 2).event(UPDATE)
    s.event(CREATE, 2).event(CREATE, 1, u32(0x776F626A), u32(0x40736E65))  # no handle; another type
    s.event(CREATE, 0).record(1, "b", 1.0, ["C=c.wav"]).event(DESTROY, 0).event(UPDATE)
    s.event(DESTROY, 0).event(DESTROY, 1).event(PREPARE, 1).tag(1, FILE)
    return s


def texts_without_nul():
    s = Session().bind().event(CREATE, 0).unterminated("f").tag(0, FILE)
    s.event(INT, 2, 3).tag(0, NUM).unterminated("p", 10).unterminated("q").text("R=r.wav").tag(0, ARRY)
    s.event(FLOAT, f32(1.0)).tag(0, DIST).distance(100.0).event(UPDATE)
    return s.unterminated("s", 254).unterminated("t", 255).text("").tag(0, ARRY).event(UPDATE)


def before_binding():
    s = Session().event(INIT, u32(1)).event(CREATE, 0).event(UPDATE).event(OTHER)
    return s.bind().event(CREATE, 0).event(INIT_PRIVATE, u32(77)).event(CREATE, 0).event(INIT, u32(2))


def broken_tables():
    s = Session().bind().event(CREATE, 0).record(0, "a", 1.0, ["A=a.wav", "B=b.wav"]).distance(5.0)
    s.event(BROKEN_TABLE, u32(1), u16(GET_USER_POSITION)).event(UPDATE)
    s.event(BROKEN_TABLE, u32(2), u16(MEASURE_DISTANCE | READ_STRING)).event(UPDATE).text("x").tag(0, FILE)
    s.event(BROKEN_TABLE, u32(3), u16(LOAD_SOUND | IS_SOUND_VALID | SET_VOLUME | SET_POSITION)).event(UPDATE)
    s.event(BROKEN_TABLE, u32(4), u16(READ_INT | READ_FLOAT)).tag(0, NUM).tag(0, DIST).tag(0, ARRY)
    s.event(BROKEN_TABLE, u32(5), u16(ALLOCATE)).event(CREATE, 0).tag(0, NUM)
    s.event(BROKEN_TABLE, u32(6), u16(NEW_OBJECT_HANDLE | REGISTER)).event(CREATE, 0).event(INIT, u32(3))
    return s.event(INIT_PRIVATE, u32(7)).event(UPDATE).event(DESTROY, 0)


def volumes_across_the_range():
    # Coverage cannot tell one volume from another: these distances spread over the whole
    # range, where a volume computed other than in double and rounded once shows.
    s = Session().bind().event(CREATE, 0).record(0, "v", 1.0, ["A=a.wav"])
    for range_nm in (1.0, 0.3, 2.5):
        s.event(FLOAT, f32(range_nm)).tag(0, DIST)
        for step in range(1, 40):
            s.event(DISTANCE, f32(range_nm * 6076.0 * step / 40.0 + step / 7.0)).event(UPDATE)
    return s


SEEDS = {
    "road_of_one_record": road_of_one_record,
    "refused_blocks": refused_blocks,
    "texts_at_and_beyond_the_limits": texts_at_and_beyond_the_limits,
    "odd_numbers": odd_numbers,
    "sounds_and_handles": sounds_and_handles,
    "before_binding": before_binding,
    "broken_tables": broken_tables,
    "texts_without_nul": texts_without_nul,
    "volumes_across_the_range": volumes_across_the_range,
}

if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "corpus")
    os.makedirs(out, exist_ok=True)
    for name, build in SEEDS.items():
        with open(os.path.join(out, name), "wb") as seed:
            seed.write(build().data)
