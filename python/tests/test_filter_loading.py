"""Each filter's loading over time: one room supplied with 0.01 kg/s of outdoor air through a
60 % filter, the outdoor dust held at 1e-6 kg/kg, listed hourly over a day."""
import os
import shutil

import pytest

import flowmir
from conftest import TEST_PROJECTS


@pytest.fixture
def room(tmp_path):
    prj = tmp_path / "fll.prj"
    shutil.copy(os.path.join(TEST_PROJECTS, "fll_room.prj"), prj)
    return str(prj)


def test_the_loading_at_each_listing_time_is_flow_times_outdoor_fraction_times_efficiency_times_time(room):
    frame = flowmir.run(room, filter_loading=True).filter_loading()
    assert list(frame.columns) == ["P1 dust"]
    assert frame.attrs["units"] == {"P1 dust": "kg"}
    seconds = (frame.index - frame.index[0]).total_seconds().to_numpy()
    assert seconds[-1] == 86400 and frame.index.is_unique
    assert frame["P1 dust"].to_numpy() == pytest.approx(0.01 * 1e-6 * 0.6 * seconds, rel=1e-6, abs=1e-15)
    # The same file, read again by a Result of the project.
    assert flowmir.load(room).filter_loading().equals(frame)


def test_without_the_option_there_is_no_listing_and_the_reader_says_so(room):
    flowmir.run(room, filter_loading=True)
    result = flowmir.run(room)
    assert not os.path.exists(room[:-4] + ".fll")
    with pytest.raises(flowmir.FlowmirError, match="no filter loading listing"):
        result.filter_loading()
