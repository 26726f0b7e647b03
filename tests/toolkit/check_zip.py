"""Checks a ZIP archive written by the crash reporter against the sources it was made of.

Usage: check_zip.py ARCHIVE SOURCE... (sources in entry order). Prints one line per entry:
the entry's name, then "ok". Any difference ends the script with an assertion error.
"""
import os
import struct
import sys
import time
import zipfile

LOCAL = struct.Struct("<IHHHHHIIIHH")
END = struct.Struct("<IHHHHIIH")


def expected_date_time(mtime):
    t = time.localtime(mtime)
    value = (t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec // 2 * 2)
    return min(max(value, (1980, 1, 1, 0, 0, 0)), (2107, 12, 31, 23, 59, 58))


def main():
    archive, sources = sys.argv[1], sys.argv[2:]
    raw = open(archive, "rb").read()
    with zipfile.ZipFile(archive) as z:
        assert z.testzip() is None
        infos = z.infolist()
        assert len(infos) == len(sources), (len(infos), len(sources))
        offset = 0
        for info, source in zip(infos, sources):
            st = os.stat(source)
            content = open(source, "rb").read()
            assert info.flag_bits == 0x800, info.flag_bits
            assert (info.create_system, info.create_version, info.extract_version) == (0, 20, 20)
            assert info.compress_type == zipfile.ZIP_DEFLATED
            assert info.external_attr == (0x20 if st.st_mode & 0o200 else 0x21), info.external_attr
            assert info.date_time == expected_date_time(st.st_mtime), info.date_time
            assert info.file_size == len(content) and z.read(info) == content
            assert info.header_offset == offset, (info.header_offset, offset)
            name = info.filename.encode("utf-8")
            local = LOCAL.unpack_from(raw, offset)
            assert local == (0x04034B50, 20, 0x800, 8, local[4], local[5], info.CRC,
                             info.compress_size, info.file_size, len(name), 0), local
            assert raw[offset + LOCAL.size:offset + LOCAL.size + len(name)] == name
            offset += LOCAL.size + len(name) + info.compress_size
            print(info.filename, "ok")
    directory_size = sum(46 + len(i.filename.encode("utf-8")) for i in infos)
    end = END.unpack_from(raw, len(raw) - END.size)
    assert end == (0x06054B50, 0, 0, len(infos), len(infos), directory_size, offset, 0), end
    assert len(raw) == offset + directory_size + END.size


if __name__ == "__main__":
    main()
